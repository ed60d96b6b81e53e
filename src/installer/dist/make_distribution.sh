#!/bin/sh
# Makes the distribution folder:
#   make_distribution.sh OUT_DIR UNPACKER INSTALLER FILE...
# OUT_DIR receives BRIM185 (the unpacker script with a tar archive of the
# FILEs appended) and the installer as brim-install beside it.
set -eu
out=$1 unpacker=$2 installer=$3
shift 3
stage="$out/.files"
rm -rf "$stage"
mkdir -p "$stage"
names=""
# Programs go out without their debug information (a tenth of the size).
strip_debug() {
  if [ -x "$1" ] && command -v strip >/dev/null 2>&1; then strip --strip-debug "$1" 2>/dev/null || true; fi
}
for f in "$@"; do
  cp "$f" "$stage/"
  strip_debug "$stage/$(basename "$f")"
  names="$names $(basename "$f")"
done
# The names are the distribution's own (no blanks), so word splitting is safe.
# shellcheck disable=SC2086
{ cat "$unpacker"; tar -cf - -C "$stage" $names; } >"$out/BRIM185.new"
chmod 755 "$out/BRIM185.new"
mv "$out/BRIM185.new" "$out/BRIM185"
cp "$installer" "$out/brim-install.new"
strip_debug "$out/brim-install.new"
mv "$out/brim-install.new" "$out/brim-install"
rm -rf "$stage"
