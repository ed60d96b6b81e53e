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
for f in "$@"; do
  cp "$f" "$stage/"
  names="$names $(basename "$f")"
done
# The names are the distribution's own (no blanks), so word splitting is safe.
# shellcheck disable=SC2086
{ cat "$unpacker"; tar -cf - -C "$stage" $names; } >"$out/BRIM185.new"
chmod 755 "$out/BRIM185.new"
mv "$out/BRIM185.new" "$out/BRIM185"
cp "$installer" "$out/brim-install.new"
mv "$out/brim-install.new" "$out/brim-install"
rm -rf "$stage"
