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
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
brim=$build/src/app/brim
disk=$build/src/dos/diskette/brim-disk
mb=${BENCH_MB:-60}
runs=${BENCH_RUNS:-3}
small_counts=${BENCH_SMALL-5000 20000}
for tool in "$brim" "$disk"; do
  [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/brim-trees.XXXXXX")
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# make_tree DIR MB: files of the machine under their own names and folders.
make_tree() {
  python3 - "$1" "$2" <<'EOF'
import os, shutil, sys, sysconfig
dest, limit = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
stdlib = sysconfig.get_paths()["stdlib"]
tops = [("doc", "/usr/share/doc"), ("include", "/usr/include"), ("python", stdlib)]
total = n = 0
for name, top in tops:
    for dirpath, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "__pycache__"))
        rel_dir = os.path.join(name, os.path.relpath(dirpath, top))
        # DOS paths stay within 66 characters: "C:\TREE\" and 8.3 components.
        if sum(min(len(c), 12) + 1 for c in rel_dir.split(os.sep) if c != ".") > 52:
            continue
        for f in sorted(files):
            src = os.path.join(dirpath, f)
            if os.path.islink(src) or not os.path.isfile(src):
                continue
            size = os.path.getsize(src)
            if size > 4 * 1000 * 1000 or total + size > limit:
                continue
            dst = os.path.normpath(os.path.join(dest, rel_dir, f))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            try:
                shutil.copy2(src, dst)
            except OSError:
                continue
            total += size
            n += 1
print(n, total)
EOF
}

# make_small DIR COUNT: COUNT files of 1 to 2 KB in one folder.
make_small() {
  python3 - "$1" "$2" <<'EOF'
import os, random, sys
d, count = sys.argv[1], int(sys.argv[2])
os.makedirs(d, exist_ok=True)
r = random.Random(count)
words = b"archive volume diskette catalogue report index member restore the of and ".split()
for i in range(count):
    body = b" ".join(r.choice(words) for _ in range(r.randint(150, 300)))
    with open(os.path.join(d, "small file number %05d.txt" % i), "wb") as f:
        f.write(body)
EOF
}

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { echo "scale=2; $1 / $2" | bc; }
since() { echo "scale=3; ($(now) - $1) / 1" | bc; }

# A fresh sandbox in $work/box: C: (the catalogue in C:\BRIM\ at maximum
# compression, 1.44M diskettes), an empty diskette box for A:.
sandbox() {
  rm -rf "$work/box"
  mkdir -p "$work/box/c" "$work/box/a" "$work/box/home" "$work/box/config" "$work/box/data"
  drives="C=$work/box/c;A=diskette:$work/box/a"
  printf 'E\n' > "$work/box/keys.txt"
  brim_run >/dev/null || true
  python3 - "$work/box/c/BRIM/BRMVALEX.DAT" <<'EOF'
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
assert len(b) == 430, len(b)
for at, v in ((89, "1"), (96, "N"), (101, "N"), (103, "N"), (105, "3"), (106, "N"), (110, "N")):
    b[at] = ord(v)
open(p, "wb").write(b)
EOF
}

# brim_run ARGS...: brim headless on the sandbox, keys from keys.txt; with
# $trace set, under strace -f -c into $trace.
trace=
brim_run() {
  local pre=()
  [ -z "$trace" ] || pre=(strace -f -c -o "$trace" -e trace=%stat,%lstat,%fstat,%statfs)
  (cd "$work/box" && env -i PATH="$PATH" HOME="$work/box/home" \
    XDG_CONFIG_HOME="$work/box/config" XDG_DATA_HOME="$work/box/data" \
    BRIMVALE_DRIVES="$drives" BRIMVALE_KEYS="$work/box/keys.txt" \
    BRIMVALE_SCREEN="$work/box/screen.txt" "${pre[@]}" "$brim" "$@" </dev/null >"$work/box/out.txt" 2>&1)
}

disk_cmd() { echo "BRIMVALE_DRIVES='$drives' $disk $* >/dev/null"; }

archive_keys() {
  {
    echo ENTER
    for i in $(seq 2 200); do
      echo "RUN $(disk_cmd new --format 1.44M "VOL$i") && $(disk_cmd insert A: "VOL$i")"
      echo ENTER
    done
  } > "$work/box/keys.txt"
}

restore_keys() {
  local volumes
  volumes=$(ls "$work/box/a" | grep -c '\.IMG$')
  {
    printf 'R\nF10\nR\nENTER\n'
    for i in $(seq 2 "$volumes"); do
      echo "RUN $(disk_cmd insert A: "VOL$i")"
      echo ENTER
    done
  } > "$work/box/keys.txt"
}

brim_archive() {  # brim_archive DIR: archives C:\DIR\*.*
  eval "$(disk_cmd new --format 1.44M VOL1)"
  eval "$(disk_cmd insert A: VOL1)"
  archive_keys
  brim_run "C:\\$1\\*.*" /P /ND /BA || { echo "brim archive failed" >&2; tail -30 "$work/box/screen.txt" >&2; exit 1; }
}

brim_restore() {  # brim_restore DIR: deletes C:\DIR, restores everything; prints seconds
  rm -rf "$work/box/c/$1"
  eval "$(disk_cmd insert A: VOL1)"
  restore_keys
  local t0 status=0
  t0=$(now)
  brim_run || status=$?
  local took
  took=$(since "$t0")
  if ! grep -q "Restore request has been completed successfully." "$work/box/screen.txt"; then
    echo "brim restore did not complete (status $status)" >&2
    tail -30 "$work/box/screen.txt" >&2
    exit 1
  fi
  echo "$took"
}

# swap_time N: the seconds N diskette inserts take outside brim (each volume
# prompt of the restore runs one); the tar pipelines have nothing like them.
swap_time() {
  local box=$work/swapbox t0 i
  rm -rf "$box" && mkdir -p "$box"
  local d="A=diskette:$box"
  BRIMVALE_DRIVES="$d" "$disk" new --format 1.44M S0 >/dev/null
  t0=$(now)
  for i in $(seq 1 "$1"); do sh -c "BRIMVALE_DRIVES='$d' $disk insert A: S0 >/dev/null"; done
  since "$t0"
}

same_tree() {  # same_tree A B: names and contents alike
  diff -r "$1" "$2" >/dev/null || { echo "restored tree differs from $1" >&2; diff -rq "$1" "$2" | head >&2; exit 1; }
}

# stat_calls FILE: the calls counted in an strace -c summary.
stat_calls() { awk '$NF ~ /stat/ && $4 ~ /^[0-9]+$/ {n += $4} END {print n + 0}' "$1"; }

echo "building a ${mb} MB tree ..."
read -r files bytes < <(make_tree "$work/tree" "$mb")
echo "tree: $files files, $bytes bytes"

sandbox
cp -a "$work/tree" "$work/box/c/TREE"
brim_archive TREE
volumes=$(ls "$work/box/a" | grep -c '\.IMG$')
tar -C "$work" -cf - tree | gzip -6 > "$work/tree.tgz"
br=() tr=()
for r in $(seq "$runs"); do
  br+=("$(brim_restore TREE)")
  same_tree "$work/tree" "$work/box/c/TREE"
  rm -rf "$work/untar" && mkdir "$work/untar"
  t0=$(now)
  cat "$work/tree.tgz" | gunzip | tar -C "$work/untar" -xf -
  tr+=("$(since "$t0")")
done
sw=()
for r in $(seq "$runs"); do sw+=("$(swap_time $((volumes - 1)))"); done
m_sw=$(printf '%s\n' "${sw[@]}" | median)
m_br=$(printf '%s\n' "${br[@]}" | median)
m_tr=$(printf '%s\n' "${tr[@]}" | median)
echo "tree restore: brim ${br[*]}; cat|gunzip|tar -x ${tr[*]}"

if [ -n "${BENCH_STRACE:-}" ]; then
  trace=$work/restore.strace
  brim_restore TREE >/dev/null
  restored_stats=$(stat_calls "$trace")
  sandbox
  cp -a "$work/tree" "$work/box/c/TREE"
  trace=$work/archive.strace
  brim_archive TREE
  archived_stats=$(stat_calls "$trace")
  trace=
fi

declare -A small tar_small
for count in $small_counts; do
  times=() tars=()
  sandbox
  make_small "$work/box/c/SMALL" "$count"
  cp -a "$work/box/c/SMALL" "$work/small"
  tar -C "$work" -cf "$work/small.tar" small
  brim_archive SMALL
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
  "$(echo "scale=3; $m_br - $m_sw" | bc)" $((volumes - 1)) "$m_sw" \
  "$(ratio "$(echo "scale=3; $m_br - $m_sw" | bc)" "$m_tr")"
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
