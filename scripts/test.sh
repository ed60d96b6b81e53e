#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, once built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then a short libFuzzer
# session of every fuzz target (clang, sanitizers on).
#   scripts/test.sh            all three
#   scripts/test.sh --normal   the normal run only
#   scripts/test.sh --sanitize the sanitizer run only
#   scripts/test.sh --fuzz     the fuzz session only (FUZZ_SECONDS, default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
jobs=$(nproc)
run() {  # run BUILD_DIR CMAKE_ARGS...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}
mode=${1:-all}
if [ "$mode" = all ] || [ "$mode" = --normal ]; then
  run "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$mode" = all ] || [ "$mode" = --sanitize ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DBRIM_SANITIZE=ON -DBRIM_BENCH=OFF
fi
if [ "$mode" = all ] || [ "$mode" = --fuzz ]; then
  dir="$root/build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIM_FUZZ=ON -DBRIM_SANITIZE=ON -DBRIM_BENCH=OFF >/dev/null
  # Only the fuzz targets and what they link: the other targets were built
  # and tested twice already.
  make -C "$dir/fuzz" -j"$jobs" >/dev/null
  seconds=${FUZZ_SECONDS:-10}
  work=$(mktemp -d)
  targets=$(find "$dir/fuzz" -mindepth 2 -maxdepth 2 -type f -executable | sort)
  failed=0
  for t in $targets; do
    name=$(basename "$t")
    mkdir -p "$work/$name"
    (cd "$work/$name" && "$t" -max_total_time="$seconds" -rss_limit_mb=4096 >log.txt 2>&1; echo $? >rc) &
    while [ "$(jobs -r | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  done
  wait
  passed=0
  for t in $targets; do
    name=$(basename "$t")
    if [ "$(cat "$work/$name/rc")" = 0 ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "fuzz target $name failed:"; tail -40 "$work/$name/log.txt"
    fi
  done
  rm -rf "$work"
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" = 0 ]
fi
