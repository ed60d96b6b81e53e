#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.apt that are missing,
# then runs scripts/deps/*.sh (extra set-up steps for the tests, such as the
# npm peer of the compression tests). As root it installs; otherwise it
# prints the apt-get line to run.
#   scripts/deps.sh           everything the build and the tests need
#   scripts/deps.sh --build   the Debian packages only (no test set-up steps)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
for pkg in $(cat "$here"/deps/*.apt | grep -v '^#' | sort -u); do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages; run: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
[ "${1:-}" = --build ] && exit 0
for step in "$here"/deps/*.sh; do
  [ -e "$step" ] && bash "$step"
done
exit 0
