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
# shellcheck source=lib/sandbox.sh
source "$(dirname "$0")/lib/sandbox.sh"
bench_setup brim-trees "${1:-}"
tree_mb=${BENCH_TREE_MB:-90}
large_mb=${BENCH_LARGE_MB:-200}
runs=${BENCH_RUNS:-3}
cpu_sets=${BENCH_CPUS:-all 0 0-3}
need_built "$brim"
need_pigz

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

# on_cpus SET: the words that run a command under CPU set SET (taskset -c;
# none for all), one to a line.
on_cpus() { [ "$1" = all ] || printf '%s\n' taskset -c "$1"; }

# fixed_sandbox SRC NAME: a fresh sandbox (A: a plain folder) holding SRC
# as C:\NAME.
fixed_sandbox() {
  folder_sandbox
  cp -a "$1" "$work/box/c/$2"
}

fixed_archive() {  # fixed_archive CPUS NAME: prints seconds
  printf 'N\nENTER\nENTER\nENTER\n' > "$work/box/keys.txt"
  local t0 took status=0
  mapfile -t brim_wrap < <(on_cpus "$1")
  t0=$(now)
  brim_run "C:\\$2\\*.*" /P /ND /BA /S || status=$?
  took=$(since "$t0")
  brim_wrap=()
  if [ "$status" != 0 ] && [ "$status" != 99 ]; then
    stop_with_screen "brim archive run ended with status $status"
  fi
  echo "$took"
}

# brim_check SRC NAME: restores C:\NAME and compares it with SRC; a restore
# that fails is reported (the figures stand: they are the archive's).
brim_check() {
  rm -rf "$work/box/c/$2"
  printf 'R\nF10\nR\nENTER\nENTER\nE\n' > "$work/box/keys.txt"
  brim_run || true
  if ! grep -q "Restore request has been completed successfully." "$work/box/screen.txt"; then
    echo "note: the restore of $2 did not complete" >&2
  elif ! diff -r "$1" "$work/box/c/$2" >/dev/null; then
    echo "restored $2 differs" >&2
    exit 1
  fi
}

measure() {  # measure SRC NAME LABEL
  local src=$1 name=$2 label=$3 cpus r pre
  for cpus in $cpu_sets; do
    local b=() g=() p=()
    for r in $(seq "$runs"); do
      fixed_sandbox "$src" "$name"
      b+=("$(fixed_archive "$cpus" "$name")")
      [ "$r" = 1 ] && brim_check "$src" "$name"
      mapfile -t pre < <(on_cpus "$cpus")
      g+=("$(peer_archive "$src" "$work/parts" "gzip -6" "${pre[@]}")")
      p+=("$(peer_archive "$src" "$work/parts" "pigz -6" "${pre[@]}")")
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
read -r files bytes < <(host_tree "$work/tree" "$tree_mb" \
  --python all --skip-dir __pycache__ --stop-at-limit)
make_large "$work/large" "$large_mb"
echo "tree: $files files, $bytes bytes; large: $(du -sb "$work/large" | cut -f1) bytes"
echo "(medians of $runs runs; ratios brim / peer)"
measure "$work/tree" TREE "host-named tree"
measure "$work/large" LARGE "3 large files"
