#!/usr/bin/env bash
# Builds brim and brim-disk and starts brim on the embedded default drive
# table (or the one BRIMVALE_DRIVES / $XDG_CONFIG_HOME/brimvale/drives gives).
# Arguments are passed to brim. Only what building brim needs is installed;
# a fresh build folder is configured without the tests (BRIM_TESTS=OFF), one
# that scripts/test.sh made keeps its setting. BRIM_JOBS sets the parallel
# jobs of the build (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bash "$root/scripts/deps.sh" --build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f "$build/CMakeCache.txt" ] || options+=(-DBRIM_TESTS=OFF)
echo "Configuring $build"
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
echo "Building brim and brim-disk"
cmake --build "$build" -j"${BRIM_JOBS:-$(nproc)}" --target brim brim-disk
exec "$build/src/app/brim" "$@"
