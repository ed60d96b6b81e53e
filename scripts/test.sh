#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, then once
# built with AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh            both runs
#   scripts/test.sh --normal   the normal run only
#   scripts/test.sh --sanitize the sanitizer run only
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
