#!/usr/bin/env bash
# brim's restore on trees with their host names kept, beside tar:
#   tree    a copy of this machine's /usr/share/doc, /usr/include and Python
#           modules (about BENCH_MB megabytes, default 60), folders and
#           names as they are; brim's "Restore Files" of everything beside
#           cat | gunzip | tar -x of the same tree
#   small   BENCH_SMALL files (default "5000 20000") named like
#           "small file number 00001.txt" in one folder, restored beside
#           tar -x of an uncompressed tar of them
#   stat    with BENCH_STRACE=1, the stat-family calls per file of an
#           archive run and a restore run of the tree (strace -f -c), the
#           diskette swaps' brim-disk runs included
# Each time is the median of BENCH_RUNS runs (default 3); every restore
# is checked against the tree, host names included.
#
#   bench/restore_trees.sh [BUILD_DIR]       (default: build)
set -euo pipefail
# shellcheck source=lib/sandbox.sh
source "$(dirname "$0")/lib/sandbox.sh"
bench_setup brim-trees "${1:-}"
mb=${BENCH_MB:-60}
runs=${BENCH_RUNS:-3}
small_counts=${BENCH_SMALL-5000 20000}
need_built "$brim" "$disk"

# trace_to FILE: brim_run under strace -f -c into FILE, its stat family.
trace_to() { brim_wrap=(strace -f -c -o "$1" -e "trace=%stat,%lstat,%fstat,%statfs"); }

# stat_calls FILE: the calls counted in an strace -c summary.
stat_calls() { awk '$NF ~ /stat/ && $4 ~ /^[0-9]+$/ {n += $4} END {print n + 0}' "$1"; }

echo "building a ${mb} MB tree ..."
# DOS paths stay within 66 characters: "C:\TREE\" and 8.3 folder names.
read -r files bytes < <(host_tree "$work/tree" "$mb" --python stdlib --python-name python \
  --skip-dir site-packages --skip-dir __pycache__ --max-file-mb 4 --max-dos-dir 52)
echo "tree: $files files, $bytes bytes"

sandbox
cp -a "$work/tree" "$work/box/c/TREE"
brim_archive TREE >/dev/null
volumes=$(volumes_written)
mkdir "$work/tgz"
tar -C "$work" -cf - tree | gzip -6 > "$work/tgz/part.tgz"
br=() tr=()
for r in $(seq "$runs"); do
  br+=("$(brim_restore TREE)")
  same_tree "$work/tree" "$work/box/c/TREE"
  tr+=("$(peer_restore "$work/tgz" "$work/untar")")
done
sw=()
for r in $(seq "$runs"); do sw+=("$(swap_time $((volumes - 1)) insert)"); done
m_sw=$(printf '%s\n' "${sw[@]}" | median)
m_br=$(printf '%s\n' "${br[@]}" | median)
m_tr=$(printf '%s\n' "${tr[@]}" | median)
echo "tree restore: brim ${br[*]}; cat|gunzip|tar -x ${tr[*]}"

if [ -n "${BENCH_STRACE:-}" ]; then
  trace_to "$work/restore.strace"
  brim_restore TREE >/dev/null
  restored_stats=$(stat_calls "$work/restore.strace")
  sandbox
  cp -a "$work/tree" "$work/box/c/TREE"
  trace_to "$work/archive.strace"
  brim_archive TREE >/dev/null
  archived_stats=$(stat_calls "$work/archive.strace")
  brim_wrap=()
fi

declare -A small tar_small
for count in $small_counts; do
  times=() tars=()
  sandbox
  flat_folder "$work/box/c/SMALL" "$count"
  cp -a "$work/box/c/SMALL" "$work/small"
  tar -C "$work" -cf "$work/small.tar" small
  brim_archive SMALL >/dev/null
  for r in $(seq "$runs"); do
    times+=("$(brim_restore SMALL)")
    same_tree "$work/small" "$work/box/c/SMALL"
    rm -rf "$work/untar" && mkdir "$work/untar"
    t0=$(now)
    tar -C "$work/untar" -xf "$work/small.tar"
    tars+=("$(since "$t0")")
  done
  rm -rf "$work/small" "$work/small.tar"
  small[$count]=$(printf '%s\n' "${times[@]}" | median)
  tar_small[$count]=$(printf '%s\n' "${tars[@]}" | median)
  echo "small $count: brim ${times[*]}; tar -x ${tars[*]}"
done

echo
echo "tree of $files host-named files, $bytes bytes, $volumes diskettes (medians of $runs)"
printf '%-44s %8s s   cat|gunzip|tar -x %8s s   ratio %s\n' "full restore" "$m_br" "$m_tr" \
  "$(ratio "$m_br" "$m_tr")"
printf '%-44s %8s s   its %d diskette swaps %s s, ratio %s\n' "full restore less its diskette swaps" \
  "$(minus "$m_br" "$m_sw")" $((volumes - 1)) "$m_sw" \
  "$(ratio "$(minus "$m_br" "$m_sw")" "$m_tr")"
first=
for count in $small_counts; do
  printf '%-44s %8s s   tar -x %8s s   ratio %s' "restore $count small files, one folder" \
    "${small[$count]}" "${tar_small[$count]}" "$(ratio "${small[$count]}" "${tar_small[$count]}")"
  if [ -n "$first" ]; then
    printf '   to %s: %s' "$first" "$(ratio "${small[$count]}" "${small[$first]}")"
  else
    first=$count
  fi
  echo
done
if [ -n "${BENCH_STRACE:-}" ]; then
  printf '%-44s %8s   per file %s\n' "stat-family calls, archive run" "$archived_stats" \
    "$(ratio "$archived_stats" "$files")"
  printf '%-44s %8s   per file %s\n' "stat-family calls, restore run" "$restored_stats" \
    "$(ratio "$restored_stats" "$files")"
fi
