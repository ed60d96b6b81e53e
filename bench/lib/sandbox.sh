# shellcheck shell=bash
# Sourced by the bench scripts: the built tools, a work folder, a sandbox
# for brim headless and what its runs share (keys, timings, checks).
#
#   bench_setup NAME BUILD_DIR   sets root, build, brim, disk and work
#                                ($TMPDIR/NAME.XXXXXX, removed at exit
#                                unless BENCH_KEEP is set)
#
# brim_run puts the words of the array brim_wrap (empty by default) in
# front of brim, so a script can run it under a wrapper of its own.

bench_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
brim_wrap=()

bench_setup() {
  root=$(cd "$bench_lib/../.." && pwd)
  build=$(cd "${2:-$root/build}" && pwd)
  brim=$build/src/app/brim
  disk=$build/src/dos/diskette/brim-disk
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  [ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
}

# need_built TOOL...: stops unless each is built.
need_built() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
  done
}

need_pigz() {
  command -v pigz >/dev/null || { echo "missing pigz (scripts/deps.sh installs it)" >&2; exit 1; }
}

now() { date +%s.%N; }
since() { echo "scale=3; ($(now) - $1) / 1" | bc; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { echo "scale=2; $1 / $2" | bc; }
minus() { echo "scale=3; $1 - $2" | bc; }

# host_tree DEST MB [RULES...] and flat_folder DIR COUNT: see trees.py.
host_tree() { python3 "$bench_lib/trees.py" host "$@"; }
flat_folder() { python3 "$bench_lib/trees.py" flat "$@"; }

# sandbox: a fresh sandbox in $work/box: C: (the catalogue in C:\BRIM\ at
# maximum compression, 1.44M diskettes) and an empty diskette box for A:.
sandbox() { new_sandbox "diskette:$work/box/a" 3; }

# folder_sandbox: the same with A: a plain folder, the diskette size left
# as it is.
folder_sandbox() { new_sandbox "$work/box/a" ""; }

# new_sandbox A CAPACITY: the sandbox with A: as the drive table names it
# and CAPACITY (if any) as the options' diskette size.
new_sandbox() {
  local a=$1 capacity=$2
  rm -rf "$work/box"
  mkdir -p "$work/box/c" "$work/box/a" "$work/box/home" "$work/box/config" "$work/box/data"
  drives="C=$work/box/c;A=$a"
  printf 'E\n' > "$work/box/keys.txt"
  local wrap=("${brim_wrap[@]}")
  brim_wrap=()
  brim_run >/dev/null || true
  brim_wrap=("${wrap[@]}")
  python3 - "$work/box/c/BRIM/BRMVALEX.DAT" "$capacity" <<'EOF'
import sys
p, capacity = sys.argv[1], sys.argv[2]
b = bytearray(open(p, "rb").read())
assert len(b) == 430, len(b)
# ctype '1' maximum, delafter N, sounds N, descr N, grpmode N, expprompt N;
# diskcap '3' is 1.44M
fields = [(89, "1"), (96, "N"), (101, "N"), (103, "N"), (106, "N"), (110, "N")]
if capacity:
    fields.append((105, capacity))
for at, v in fields:
    b[at] = ord(v)
open(p, "wb").write(b)
EOF
}

# brim_run ARGS...: brim headless on the sandbox, keys from keys.txt.
brim_run() {
  (cd "$work/box" && env -i PATH="$PATH" HOME="$work/box/home" \
    XDG_CONFIG_HOME="$work/box/config" XDG_DATA_HOME="$work/box/data" \
    BRIMVALE_DRIVES="$drives" BRIMVALE_KEYS="$work/box/keys.txt" \
    BRIMVALE_SCREEN="$work/box/screen.txt" "${brim_wrap[@]}" "$brim" "$@" </dev/null >"$work/box/out.txt" 2>&1)
}

# stop_with_screen MESSAGE: stops the bench, showing the end of brim's screen.
stop_with_screen() {
  echo "$1" >&2
  tail -30 "$work/box/screen.txt" >&2
  exit 1
}

disk_cmd() { echo "BRIMVALE_DRIVES='$drives' $disk $* >/dev/null"; }

# shellcheck disable=SC2010  # the images are named VOLn.IMG by the key scripts
volumes_written() { ls "$work/box/a" | grep -c '\.IMG$'; }

# Keys for a run that may ask for up to 200 diskettes: each prompt is
# answered by making and inserting the next image (the run after the last
# prompt leaves the remaining keys unread).
archive_keys() {
  {
    echo ENTER
    for i in $(seq 2 200); do
      echo "RUN $(disk_cmd new --format 1.44M "VOL$i") && $(disk_cmd insert A: "VOL$i")"
      echo ENTER
    done
  } > "$work/box/keys.txt"
}

# Keys of the menu restore of everything: each volume prompt is answered by
# inserting the next of the volumes there are, in order (keys left over
# would run their commands after the restore, inside the time taken).
restore_keys() {
  local volumes
  volumes=$(volumes_written)
  {
    printf 'R\nF10\nR\nENTER\n'
    for i in $(seq 2 "$volumes"); do
      echo "RUN $(disk_cmd insert A: "VOL$i")"
      echo ENTER
    done
  } > "$work/box/keys.txt"
}

# brim_archive DIR: archives C:\DIR\*.* (subdirectories too) onto new
# diskettes; prints the seconds taken.
brim_archive() {
  eval "$(disk_cmd new --format 1.44M VOL1)"
  eval "$(disk_cmd insert A: VOL1)"
  archive_keys
  local t0 took status=0
  t0=$(now)
  brim_run "C:\\$1\\*.*" /P /ND /BA || status=$?
  took=$(since "$t0")
  [ "$status" = 0 ] || stop_with_screen "brim archive run ended with status $status"
  echo "$took"
}

# brim_restore DIR: deletes C:\DIR and restores everything; prints seconds.
brim_restore() {
  rm -rf "$work/box/c/$1"
  eval "$(disk_cmd insert A: VOL1)"
  restore_keys
  local t0 took status=0
  t0=$(now)
  brim_run || status=$?
  took=$(since "$t0")
  grep -q "Restore request has been completed successfully." "$work/box/screen.txt" ||
    stop_with_screen "brim restore did not complete (status $status)"
  echo "$took"
}

# same_tree WANT GOT [WHAT]: every host name and byte of WANT is in GOT and
# GOT holds nothing more; else the bench stops.
same_tree() {
  if ! diff -r "$1" "$2" >"$work/diff.txt" 2>&1; then
    echo "${3:-$2}: the restored tree differs:" >&2
    head -20 "$work/diff.txt" >&2
    exit 1
  fi
}

# peer_archive SRC OUT COMPRESSOR [PREFIX...]: tar | COMPRESSOR | split into
# 1.44M parts OUT/part.*, the pipeline under PREFIX if given (taskset -c ...);
# prints seconds.
peer_archive() {
  local src=$1 out=$2 compressor=$3 t0
  shift 3
  rm -rf "$out" && mkdir -p "$out"
  t0=$(now)
  "$@" bash -c "tar -C '$(dirname "$src")' -cf - '$(basename "$src")' | $compressor | split -b 1457664 - '$out/part.'"
  since "$t0"
}

# peer_restore PARTS DEST [UNZIP]: cat PARTS/part.* | UNZIP | tar -x into
# DEST (UNZIP default gunzip); prints seconds.
peer_restore() {
  rm -rf "$2" && mkdir -p "$2"
  local t0
  t0=$(now)
  cat "$1"/part.* | ${3:-gunzip} | tar -C "$2" -xf -
  since "$t0"
}

# swap_time N KIND: the seconds N of the key scripts' diskette swaps take
# outside brim, on a box of their own (KIND new: a new formatted diskette
# and its insert, as the archive run's prompts get; insert: an insert, as
# the restore's get). They are part of brim's figures, while the tar
# pipelines have nothing like them.
swap_time() {
  local n=$1 kind=$2 box=$work/swapbox t0 i
  rm -rf "$box" && mkdir -p "$box"
  local d="A=diskette:$box"
  BRIMVALE_DRIVES="$d" "$disk" new --format 1.44M S0 >/dev/null
  t0=$(now)
  for i in $(seq 1 "$n"); do
    if [ "$kind" = new ]; then
      sh -c "BRIMVALE_DRIVES='$d' $disk new --format 1.44M S$i >/dev/null &&
        BRIMVALE_DRIVES='$d' $disk insert A: S$i >/dev/null"
    else
      sh -c "BRIMVALE_DRIVES='$d' $disk insert A: S0 >/dev/null"
    fi
  done
  since "$t0"
}
