#!/usr/bin/env bash
# Installs the Debian packages that are missing, then (for the tests) runs the
# extra set-up steps, such as the npm peer of the compression tests. As root
# it installs; otherwise it prints the apt-get line to run.
#   scripts/deps.sh --build   what building brim needs (scripts/deps/build.apt)
#   scripts/deps.sh           that, and what the tests and bench/compare.sh need
#                             (scripts/deps/test/*.apt, then scripts/deps/test/*.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here"/deps/build.apt)
[ "${1:-}" = --build ] || lists+=("$here"/deps/test/*.apt)
missing=()
for pkg in $(cat "${lists[@]}" | grep -v '^#' | sort -u); do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "Installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages; run: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
[ "${1:-}" = --build ] && exit 0
for step in "$here"/deps/test/*.sh; do
  [ -e "$step" ] && bash "$step"
done
exit 0
