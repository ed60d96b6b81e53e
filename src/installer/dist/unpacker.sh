#!/bin/sh
# BRIM185: the BRIMVALE distribution. Unpacks brim, brim-disk, brim-dcl,
# BRIM.HLP and README.1ST into the current directory, leaving every file
# that is already there as it is (the installer clears the ones it may
# replace). The files follow the marker line below as a tar archive.
line=$(awk '/^__BRIM185_ARCHIVE__$/ { print NR + 1; exit }' "$0") || exit 1
[ -n "$line" ] || { echo "BRIM185: the archive is missing" >&2; exit 1; }
stage=$(mktemp -d ./.BRIM185.XXXXXX) || exit 1
trap 'rm -rf "$stage"' EXIT
tail -n +"$line" "$0" | tar -xf - -C "$stage" || exit 1
for f in "$stage"/*; do
  name=${f##*/}
  if [ ! -e "./$name" ] && [ ! -L "./$name" ]; then mv "$f" "./$name" || exit 1; fi
done
exit 0
__BRIM185_ARCHIVE__
