#!/usr/bin/env bash
# brim beside the tools a Linux user would pick instead, on the same trees:
#   archive   brim 'C:\TREE\*.*' /P /ND /BA onto 1.44M diskette images at
#             maximum compression, beside tar -cf - | gzip -6 | split -b 1457664
#             (and tar | pigz -6 | split for the host-named trees)
#   restore   brim's "Restore Files" of everything, beside cat | gunzip | tar -x
#             (and cat | pigz -d | tar -x for the host-named trees)
#   small     restoring 2000 and 8000 small files into one directory
#   memory    the peak memory of archive runs of the tree and of a tree of
#             large files (BENCH_BIG incompressible files of 4,000,000 bytes,
#             default 12, and a text file of about 24 MB)
#   host      a tree of the machine's own documents, headers and Python
#             modules with their host names kept (about BENCH_HOST_MB
#             megabytes, default 80), and flat folders of BENCH_FLAT small
#             files (default 5000 and 20000) named "small file number
#             NNNNN.txt"; each run archives once and restores BENCH_RESTORES
#             times in a row (default 3), and every restore must give back
#             every host name and byte
# Each figure is the median wall time of BENCH_RUNS runs (default 3); the
# 8.3 tree is about BENCH_MB megabytes (default 30) of the machine's own
# headers, documents and shared libraries, copied under 8.3 names.
#
#   bench/compare.sh [BUILD_DIR]       (default: build)
set -euo pipefail
# shellcheck source=lib/sandbox.sh
source "$(dirname "$0")/lib/sandbox.sh"
bench_setup brim-compare "${1:-}"
mb=${BENCH_MB:-30}
runs=${BENCH_RUNS:-3}
small_counts=${BENCH_SMALL-2000 8000}  # BENCH_SMALL="" skips them
big=${BENCH_BIG:-12}                   # BENCH_BIG=0 skips the large files
host_mb=${BENCH_HOST_MB:-80}           # BENCH_HOST_MB=0 skips the host-named tree
flat_counts=${BENCH_FLAT-5000 20000}   # BENCH_FLAT="" skips the flat folders
restores=${BENCH_RESTORES:-3}
need_built "$brim" "$disk"
if [ "$host_mb" -gt 0 ] || [ -n "$flat_counts" ]; then need_pigz; fi

# make_tree DIR MB: files of the machine copied as DIR/Dnnn/Fnnnnn.EXT,
# 100 to a directory, stamps kept.
make_tree() {
  python3 - "$1" "$2" <<'EOF'
import os, re, shutil, sys
dest, limit = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
total = n = 0
for top in ("/usr/include", "/usr/share/doc", "/usr/lib/x86_64-linux-gnu"):
    for dirpath, dirs, files in os.walk(top):
        dirs.sort()
        for f in sorted(files):
            src = os.path.join(dirpath, f)
            if os.path.islink(src) or not os.path.isfile(src):
                continue
            size = os.path.getsize(src)
            if size == 0 or size > 4 * 1000 * 1000 or total + size > limit:
                continue
            ext = os.path.splitext(f)[1][1:].upper()
            if not re.fullmatch(r"[A-Z0-9]{1,3}", ext):
                ext = "DAT"
            d = os.path.join(dest, "D%03d" % (n // 100))
            os.makedirs(d, exist_ok=True)
            try:
                shutil.copy2(src, os.path.join(d, "F%05d.%s" % (n, ext)))
            except OSError:
                continue
            total += size
            n += 1
        if total >= limit * 0.99:
            break
print(n, total)
EOF
}

# make_text DIR PREFIX COUNT MIN MAX: COUNT files PREFIXnnnnn.TXT in one
# directory, each of MIN to MAX words drawn from a few.
make_text() {
  python3 - "$@" <<'EOF'
import os, random, sys
d, prefix, count, low, high = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
os.makedirs(d, exist_ok=True)
r = random.Random(count)
words = b"archive volume diskette catalogue report index member restore the of and ".split()
for i in range(count):
    body = b" ".join(r.choice(words) for _ in range(r.randint(low, high)))
    with open(os.path.join(d, "%s%05d.TXT" % (prefix, i)), "wb") as f:
        f.write(body)
EOF
}

# make_small DIR COUNT: COUNT files of 1 to 2 KB.
make_small() { make_text "$1" S "$2" 150 300; }

# make_big DIR COUNT: COUNT files of 4,000,000 random bytes (as large as
# is compressed ahead, and incompressible: the most memory a result can
# take) and a text file of about 24 MB (compressed as it is written).
make_big() {
  python3 - "$1" "$2" <<'EOF'
import os, random, sys
d, count = sys.argv[1], int(sys.argv[2])
os.makedirs(d, exist_ok=True)
r = random.Random(count)
for i in range(count):
    with open(os.path.join(d, "B%05d.BIN" % i), "wb") as f:
        f.write(r.randbytes(4000000))
EOF
  make_text "$1" H 1 3600000 3600000
}

# With brim_wrap set to peak_of, brim_run leaves brim's peak memory (KB) in
# $work/box/peak.txt.
peak_of=(python3 "$work/peak.py" "$work/box/peak.txt")
cat >"$work/peak.py" <<'EOF'
import resource, subprocess, sys
status = subprocess.run(sys.argv[2:]).returncode
with open(sys.argv[1], "w") as f:
    print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=f)
sys.exit(status)
EOF

# host_measure KEY SRC NAME: in each of the runs, archives a copy of SRC as
# C:\NAME and restores it $restores times in a row, each checked against
# SRC; then the peers on SRC. Leaves the medians in the arrays h_*[KEY].
declare -A h_ba h_br h_gz h_pz h_gu h_pu h_vol
host_measure() {
  local key=$1 src=$2 name=$3 r k
  local ba=() br=() gz=() pz=() gu=() pu=()
  for r in $(seq "$runs"); do
    sandbox
    cp -a "$src" "$work/box/c/$name"
    ba+=("$(brim_archive "$name")")
    for k in $(seq "$restores"); do
      br+=("$(brim_restore "$name")")
      same_tree "$src" "$work/box/c/$name" "$key, run $r, restore $k"
    done
    gz+=("$(peer_archive "$src" "$work/parts" "gzip -6")")
    gu+=("$(peer_restore "$work/parts" "$work/untar")")
    same_tree "$src" "$work/untar/$(basename "$src")" "$key, tar|gzip"
    pz+=("$(peer_archive "$src" "$work/parts" "pigz -6")")
    pu+=("$(peer_restore "$work/parts" "$work/untar" "pigz -d")")
  done
  h_vol[$key]=$(volumes_written)
  h_ba[$key]=$(printf '%s\n' "${ba[@]}" | median)
  h_br[$key]=$(printf '%s\n' "${br[@]}" | median)
  h_gz[$key]=$(printf '%s\n' "${gz[@]}" | median)
  h_pz[$key]=$(printf '%s\n' "${pz[@]}" | median)
  h_gu[$key]=$(printf '%s\n' "${gu[@]}" | median)
  h_pu[$key]=$(printf '%s\n' "${pu[@]}" | median)
}

echo "building a ${mb} MB tree ..."
read -r files bytes < <(make_tree "$work/tree" "$mb")
echo "tree: $files files, $bytes bytes"

ba=() br=() ta=() tr=()
for r in $(seq "$runs"); do
  sandbox
  cp -a "$work/tree" "$work/box/c/TREE"
  ba+=("$(brim_archive TREE)")
  br+=("$(brim_restore TREE)")
  diff -r "$work/tree" "$work/box/c/TREE" >/dev/null || { echo "restored tree differs" >&2; exit 1; }
  ta+=("$(peer_archive "$work/tree" "$work/parts" "gzip -6")")
  tr+=("$(peer_restore "$work/parts" "$work/untar")")
done
volumes=$(volumes_written)
m_ba=$(printf '%s\n' "${ba[@]}" | median)
m_br=$(printf '%s\n' "${br[@]}" | median)
m_ta=$(printf '%s\n' "${ta[@]}" | median)
m_tr=$(printf '%s\n' "${tr[@]}" | median)
swaps_a=() swaps_r=()
for r in $(seq "$runs"); do
  swaps_a+=("$(swap_time $((volumes - 1)) new)")
  swaps_r+=("$(swap_time $((volumes - 1)) insert)")
done
m_sa=$(printf '%s\n' "${swaps_a[@]}" | median)
m_sr=$(printf '%s\n' "${swaps_r[@]}" | median)

# peak_archive DIR: archives C:\DIR as brim_archive does; prints brim's
# peak memory in MB.
peak_archive() {
  brim_wrap=("${peak_of[@]}")
  brim_archive "$1" >/dev/null
  brim_wrap=()
  echo "scale=1; $(cat "$work/box/peak.txt") / 1024" | bc
}
sandbox
cp -a "$work/tree" "$work/box/c/TREE"
peak_tree=$(peak_archive TREE)
peak_big=
if [ "$big" -gt 0 ]; then
  sandbox
  make_big "$work/box/c/BIG" "$big"
  peak_big=$(peak_archive BIG)
fi

declare -A small
for count in $small_counts; do
  times=()
  for r in $(seq "$runs"); do
    sandbox
    make_small "$work/box/c/SMALL" "$count"
    brim_archive SMALL >/dev/null
    times+=("$(brim_restore SMALL)")
  done
  small[$count]=$(printf '%s\n' "${times[@]}" | median)
done

host_files=0 host_bytes=0
if [ "$host_mb" -gt 0 ]; then
  echo "building a ${host_mb} MB tree with host names ..."
  # About MB megabytes shared between documents, headers and Python modules;
  # empty files, files over 8 MB, names outside printable ASCII and paths
  # deeper than six names (whose DOS path could pass the 99 characters a
  # record holds) are left out.
  read -r host_files host_bytes < <(host_tree "$work/host/HOST" "$host_mb" \
  --python newest --shares --skip-empty --max-file-mb 8 --plain-names --max-names 6)
  echo "host tree: $host_files files, $host_bytes bytes"
  host_measure host "$work/host/HOST" HOST
fi
for count in $flat_counts; do
  echo "building a folder of $count small host-named files ..."
  rm -rf "$work/flat"
  flat_folder "$work/flat/FLAT" "$count"
  host_measure "flat$count" "$work/flat/FLAT" FLAT
done

echo
echo "tree of $files files, $bytes bytes; brim wrote $volumes diskettes (medians of $runs)"
printf '%-44s %8s s   tar|gzip|split %8s s   ratio %s\n' "archive (maximum compression, 1.44M)" \
  "$m_ba" "$m_ta" "$(ratio "$m_ba" "$m_ta")"
printf '%-44s %8s s   cat|gunzip|tar %8s s   ratio %s\n' "full restore" "$m_br" "$m_tr" \
  "$(ratio "$m_br" "$m_tr")"
printf '%-44s %8s s   its %d diskette swaps %s s, ratio %s\n' "archive less its diskette swaps" \
  "$(minus "$m_ba" "$m_sa")" $((volumes - 1)) "$m_sa" "$(ratio "$(minus "$m_ba" "$m_sa")" "$m_ta")"
printf '%-44s %8s s   its %d diskette swaps %s s, ratio %s\n' "full restore less its diskette swaps" \
  "$(minus "$m_br" "$m_sr")" $((volumes - 1)) "$m_sr" "$(ratio "$(minus "$m_br" "$m_sr")" "$m_tr")"
first=
for count in $small_counts; do
  printf '%-44s %8s s' "restore $count small files into one directory" "${small[$count]}"
  if [ -n "$first" ]; then
    printf '   ratio to %s: %s (linear: %s)' "$first" "$(ratio "${small[$count]}" "${small[$first]}")" \
      "$(ratio "$count" "$first")"
  else
    first=$count
  fi
  echo
done
printf '%-44s %8s MB\n' "peak memory, archive run of the tree" "$peak_tree"
if [ -n "$peak_big" ]; then
  printf '%-44s %8s MB\n' "peak memory, archive run of large files" "$peak_big"
fi

# host_lines KEY: brim's medians on KEY beside its peers, with the ratios.
host_lines() {
  local k=$1
  printf '%-44s %8s s   tar|gzip|split  %8s s   ratio %s (goal 0.25)\n' "  archive" "${h_ba[$k]}" \
    "${h_gz[$k]}" "$(ratio "${h_ba[$k]}" "${h_gz[$k]}")"
  printf '%-44s %8s     tar|pigz|split  %8s s   ratio %s (goal 1.0)\n' "" "" "${h_pz[$k]}" \
    "$(ratio "${h_ba[$k]}" "${h_pz[$k]}")"
  printf '%-44s %8s s   cat|gunzip|tar  %8s s   ratio %s (goal 0.5)\n' "  full restore" "${h_br[$k]}" \
    "${h_gu[$k]}" "$(ratio "${h_br[$k]}" "${h_gu[$k]}")"
  printf '%-44s %8s     cat|pigz -d|tar %8s s   ratio %s\n' "" "" "${h_pu[$k]}" \
    "$(ratio "${h_br[$k]}" "${h_pu[$k]}")"
}
if [ "$host_mb" -gt 0 ] || [ -n "$flat_counts" ]; then
  echo
  echo "host names kept (medians of $runs runs; $restores restores in a row each, all round-tripped)"
fi
if [ "$host_mb" -gt 0 ]; then
  echo "tree of $host_files host-named files, $host_bytes bytes; brim wrote ${h_vol[host]} diskettes"
  host_lines host
fi
first=
for count in $flat_counts; do
  echo "one folder of $count files \"small file number NNNNN.txt\"; brim wrote ${h_vol[flat$count]} diskettes"
  host_lines "flat$count"
  if [ -n "$first" ]; then
    printf '%-44s %8s     (linear: %s; goal at most 4.5)\n' "  restore time, $count / $first" \
      "$(ratio "${h_br[flat$count]}" "${h_br[flat$first]}")" "$(ratio "$count" "$first")"
    printf '%-44s %8s     (goal at most 2)\n' "  restore of $count files, brim / tar" \
      "$(ratio "${h_br[flat$count]}" "${h_gu[flat$count]}")"
  else
    first=$count
  fi
done
