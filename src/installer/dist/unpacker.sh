#!/bin/sh
# BRIM185: the BRIMVALE distribution. Unpacks brim, brim-disk, brim-dcl,
# BRIM.HLP and README.1ST into the current directory. The files follow the
# marker line below as a tar archive.
line=$(awk '/^__BRIM185_ARCHIVE__$/ { print NR + 1; exit }' "$0") || exit 1
[ -n "$line" ] || { echo "BRIM185: the archive is missing" >&2; exit 1; }
tail -n +"$line" "$0" | tar -xf - || exit 1
exit 0
__BRIM185_ARCHIVE__
