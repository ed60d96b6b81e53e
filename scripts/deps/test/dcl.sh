#!/usr/bin/env bash
# Installs node-pkware (the JavaScript peer of the compression kit tests) into
# tests/dcl/node/node_modules from the committed package-lock.json. Quick and
# silent when it is already there.
set -euo pipefail
dir=$(cd "$(dirname "$0")/../../../tests/dcl/node" && pwd)
[ -f "$dir/node_modules/node-pkware/dist/bin/explode.js" ] && exit 0
# Node from Debian comes without npm (other builds of nodejs bundle it).
if ! command -v npm >/dev/null && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null || true
fi
if ! command -v npm >/dev/null; then
  echo "npm not found: the node-pkware cross-check cannot run" >&2
  exit 0
fi
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
