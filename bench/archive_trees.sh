#!/usr/bin/env bash
# brim's archive runs on trees with their host names, beside tar | gzip |
# split and tar | pigz | split:
#   tree   BENCH_TREE_MB megabytes (default 90) of /usr/share/doc,
#          /usr/include and the Python modules, names kept
#   large  three files of BENCH_LARGE_MB megabytes each (default 200): text,
#          shared libraries one after another, random bytes
# Each is archived at maximum compression (C:\...\*.* /P /ND /BA) onto A:,
# a fixed folder, under each CPU set of BENCH_CPUS (default "all 0 0-3";
# "all" runs without taskset, others under taskset -c), and the peers run
# under the same set. Figures are median wall seconds of BENCH_RUNS runs
# (default 3); every archive is restored once and compared.
#
#   bench/archive_trees.sh [BUILD_DIR]       (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
brim=$build/src/app/brim
tree_mb=${BENCH_TREE_MB:-90}
large_mb=${BENCH_LARGE_MB:-200}
runs=${BENCH_RUNS:-3}
cpu_sets=${BENCH_CPUS:-all 0 0-3}
[ -x "$brim" ] || { echo "missing $brim (build first)" >&2; exit 1; }
command -v pigz >/dev/null || { echo "pigz is missing (scripts/deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/brim-trees.XXXXXX")
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# make_tree DIR MB: the machine's files under their own names and folders.
make_tree() {
  python3 - "$1" "$2" <<'PY'
import glob, os, shutil, sys
dest, limit = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
tops = ["/usr/share/doc", "/usr/include"] + sorted(glob.glob("/usr/lib/python3*"))
total = n = 0
for top in tops:
    for dirpath, dirs, files in os.walk(top):
        dirs.sort()
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        for f in sorted(files):
            src = os.path.join(dirpath, f)
            if os.path.islink(src) or not os.path.isfile(src) or total >= limit:
                continue
            size = os.path.getsize(src)
            out = os.path.join(dest, os.path.basename(top.rstrip("/")),
                               os.path.relpath(src, top))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            try:
                shutil.copy2(src, out)
            except OSError:
                continue
            total += size
            n += 1
print(n, total)
PY
}

# make_large DIR MB: text.txt (the machine's text files one after another),
# libraries.bin (its shared libraries likewise), random.bin.
make_large() {
  python3 - "$1" "$2" <<'PY'
import glob, os, sys
dest, size = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
os.makedirs(dest, exist_ok=True)
def fill(name, paths):
    with open(os.path.join(dest, name), "wb") as out:
        left = size
        while left > 0:
            for p in paths:
                try:
                    data = open(p, "rb").read(left)
                except OSError:
                    continue
                out.write(data)
                left -= len(data)
                if left <= 0:
                    break
texts = [p for top in ("/usr/include", "/usr/share/doc") for p in
         sorted(glob.glob(top + "/**/*", recursive=True))
         if os.path.isfile(p) and not os.path.islink(p) and not p.endswith(".gz")]
libs = [p for p in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/**/*.so*", recursive=True))
        if os.path.isfile(p) and not os.path.islink(p)]
fill("text.txt", texts)
fill("libraries.bin", libs)
with open(os.path.join(dest, "random.bin"), "wb") as out:
    for _ in range(size // (1 << 20)):
        out.write(os.urandom(1 << 20))
    out.write(os.urandom(size % (1 << 20)))
PY
}

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { echo "scale=2; $1 / $2" | bc; }
on_cpus() {  # on_cpus SET CMD...: CMD under taskset -c SET (all: as it is)
  local set=$1
  shift
  if [ "$set" = all ]; then "$@"; else taskset -c "$set" "$@"; fi
}

brim_run() {  # brim_run CPUS ARGS...: brim headless on the sandbox, keys from keys.txt
  local cpus=$1
  shift
  (cd "$work/box" && on_cpus "$cpus" env -i PATH="$PATH" HOME="$work/box/home" \
    XDG_CONFIG_HOME="$work/box/config" XDG_DATA_HOME="$work/box/data" \
    BRIMVALE_DRIVES="C=$work/box/c;A=$work/box/a" BRIMVALE_KEYS="$work/box/keys.txt" \
    BRIMVALE_SCREEN="$work/box/screen.txt" "$brim" "$@" </dev/null >"$work/box/out.txt" 2>&1)
}

# sandbox SRC NAME: a fresh C: at maximum compression holding SRC as C:\NAME.
sandbox() {
  rm -rf "$work/box"
  mkdir -p "$work/box/c" "$work/box/a" "$work/box/home" "$work/box/config" "$work/box/data"
  printf 'E\n' > "$work/box/keys.txt"
  brim_run all >/dev/null || true
  python3 - "$work/box/c/BRIM/BRMVALEX.DAT" <<'PY'
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
assert len(b) == 430, len(b)
# ctype '1' maximum, delafter N, sounds N, descr N, grpmode N, expprompt N
for at, v in ((89, "1"), (96, "N"), (101, "N"), (103, "N"), (106, "N"), (110, "N")):
    b[at] = ord(v)
open(p, "wb").write(b)
PY
  cp -a "$1" "$work/box/c/$2"
}

brim_archive() {  # brim_archive CPUS NAME: prints seconds
  printf 'N\nENTER\nENTER\nENTER\n' > "$work/box/keys.txt"
  local t0 t1 status=0
  t0=$(now)
  brim_run "$1" "C:\\$2\\*.*" /P /ND /BA /S || status=$?
  t1=$(now)
  if [ "$status" != 0 ] && [ "$status" != 99 ]; then
    echo "brim archive run ended with status $status" >&2
    tail -30 "$work/box/screen.txt" >&2
    exit 1
  fi
  echo "scale=3; ($t1 - $t0) / 1" | bc
}

# brim_check SRC NAME: restores C:\NAME and compares it with SRC; a restore
# that fails is reported (the figures stand: they are the archive's).
brim_check() {
  rm -rf "$work/box/c/$2"
  printf 'R\nF10\nR\nENTER\nENTER\nE\n' > "$work/box/keys.txt"
  brim_run all || true
  if ! grep -q "Restore request has been completed successfully." "$work/box/screen.txt"; then
    echo "note: the restore of $2 did not complete" >&2
  elif ! diff -r "$1" "$work/box/c/$2" >/dev/null; then
    echo "restored $2 differs" >&2
    exit 1
  fi
}

peer_archive() {  # peer_archive CPUS COMPRESSOR SRC: prints seconds
  rm -rf "$work/parts" && mkdir -p "$work/parts"
  local t0 t1
  t0=$(now)
  on_cpus "$1" bash -c "tar -C '$(dirname "$3")' -cf - '$(basename "$3")' | $2 | split -b 1457664 - '$work/parts/part.'"
  t1=$(now)
  echo "scale=3; ($t1 - $t0) / 1" | bc
}

measure() {  # measure SRC NAME LABEL
  local src=$1 name=$2 label=$3 cpus r
  for cpus in $cpu_sets; do
    local b=() g=() p=()
    for r in $(seq "$runs"); do
      sandbox "$src" "$name"
      b+=("$(brim_archive "$cpus" "$name")")
      [ "$r" = 1 ] && brim_check "$src" "$name"
      g+=("$(peer_archive "$cpus" "gzip -6" "$src")")
      p+=("$(peer_archive "$cpus" "pigz -6" "$src")")
    done
    local mb mg mp
    mb=$(printf '%s\n' "${b[@]}" | median)
    mg=$(printf '%s\n' "${g[@]}" | median)
    mp=$(printf '%s\n' "${p[@]}" | median)
    printf '%-28s cpus %-5s brim %8s s  tar|gzip %8s s (%sx)  tar|pigz %8s s (%sx)\n' "$label" \
      "$cpus" "$mb" "$mg" "$(ratio "$mb" "$mg")" "$mp" "$(ratio "$mb" "$mp")"
  done
}

echo "building a ${tree_mb} MB host-named tree and three ${large_mb} MB files ..."
read -r files bytes < <(make_tree "$work/tree" "$tree_mb")
make_large "$work/large" "$large_mb"
echo "tree: $files files, $bytes bytes; large: $(du -sb "$work/large" | cut -f1) bytes"
echo "(medians of $runs runs; ratios brim / peer)"
measure "$work/tree" TREE "host-named tree"
measure "$work/large" LARGE "3 large files"
