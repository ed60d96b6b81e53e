#!/usr/bin/env bash
# Builds brim and starts it on the embedded default drive table (or the one
# BRIMVALE_DRIVES / $XDG_CONFIG_HOME/brimvale/drives gives). Arguments are
# passed to brim.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target brim brim-disk >/dev/null
exec "$root/build/src/app/brim" "$@"
