#!/usr/bin/env bash
# Builds everything and runs every test: the layer and format checks, a
# normal build, one built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short libFuzzer session of every fuzz target (clang, sanitizers on).
# Each run starts with a "==== <run>" line and ends with "==== <run>: ..."
# saying how it went; the last lines sum up all runs.
#   scripts/test.sh            all of them
#   scripts/test.sh --checks   the layer and format checks only
#   scripts/test.sh --normal   the normal run only
#   scripts/test.sh --sanitize the sanitizer run only
#   scripts/test.sh --fuzz     the fuzz session only (FUZZ_SECONDS, default 10)
# BRIM_JOBS sets the number of parallel jobs (default: every processor).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
case "$mode" in
  all | --checks | --normal | --sanitize | --fuzz) ;;
  *)
    echo "usage: scripts/test.sh [--checks | --normal | --sanitize | --fuzz]" >&2
    exit 2
    ;;
esac
bash "$root/scripts/deps.sh" || exit 1
jobs=${BRIM_JOBS:-$(nproc)}
summary=()
failed=0

begin() { echo; echo "==== $1"; }
finish() {  # finish RUN STATUS DETAIL
  local result=passed
  [ "$2" = 0 ] || { result=FAILED; failed=1; }
  echo "==== $1: $result${3:+ ($3)}"
  summary+=("$1: $result${3:+ ($3)}")
}

# ctest's own count ("100% tests passed, 0 tests failed out of 480").
ctest_count() { grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1; }

# build_and_test RUN BUILD_DIR CMAKE_ARGS...
build_and_test() {
  local name=$1 dir=$2 log status
  shift 2
  begin "$name run: $dir $*"
  log=$(mktemp)
  if ! cmake -S "$root" -B "$dir" -DBRIM_TESTS=ON "$@" >/dev/null; then
    finish "$name run" 1 "configure failed"
  elif ! cmake --build "$dir" -j"$jobs"; then
    finish "$name run" 1 "build failed"
  else
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600) | tee "$log"
    status=${PIPESTATUS[0]}
    finish "$name run" "$status" "$(ctest_count "$log")"
  fi
  rm -f "$log"
}

checks() {
  local status=0
  begin "checks: layers of src/, formatting"
  python3 "$root/scripts/check-layers.py" || status=1
  bash "$root/scripts/check-format.sh" || status=1
  finish checks "$status"
}

fuzz() {
  local dir=$root/build-fuzz seconds=${FUZZ_SECONDS:-10} work targets passed=0 bad=0 name
  begin "fuzz run: $dir, ${seconds}s a target"
  if ! CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIM_TESTS=ON \
    -DBRIM_FUZZ=ON -DBRIM_SANITIZE=ON -DBRIM_BENCH=OFF >/dev/null; then
    finish "fuzz run" 1 "configure failed"
    return
  fi
  # Only the fuzz targets and what they link: the other targets were built
  # and tested twice already.
  if ! make -C "$dir/fuzz" -j"$jobs" >/dev/null; then
    finish "fuzz run" 1 "build failed"
    return
  fi
  work=$(mktemp -d)
  targets=$(find "$dir/fuzz" -mindepth 2 -maxdepth 2 -type f -executable | sort)
  for t in $targets; do
    name=$(basename "$t")
    mkdir -p "$work/$name"
    (cd "$work/$name" && "$t" -max_total_time="$seconds" -rss_limit_mb=4096 >log.txt 2>&1; echo $? >rc) &
    while [ "$(jobs -r | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  done
  wait
  for t in $targets; do
    name=$(basename "$t")
    if [ "$(cat "$work/$name/rc")" = 0 ]; then
      passed=$((passed + 1))
    else
      bad=$((bad + 1))
      echo "fuzz target $name failed:"
      tail -40 "$work/$name/log.txt"
    fi
  done
  rm -rf "$work"
  finish "fuzz run" "$bad" "$passed targets passed, $bad failed"
}

if [ "$mode" = all ] || [ "$mode" = --checks ]; then
  checks
fi
if [ "$mode" = all ] || [ "$mode" = --normal ]; then
  build_and_test normal "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$mode" = all ] || [ "$mode" = --sanitize ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test sanitizer "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DBRIM_SANITIZE=ON -DBRIM_BENCH=OFF
fi
if [ "$mode" = all ] || [ "$mode" = --fuzz ]; then
  fuzz
fi
echo
echo "==== summary"
for line in "${summary[@]}"; do echo "  $line"; done
exit "$failed"
