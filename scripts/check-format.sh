#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file is not formatted by the project's
# .clang-format, or has a line over 120 characters. Fix with
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "format: clang-format not found (scripts/deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
failed=0
if ! "$format" --dry-run -Werror "${files[@]}"; then
  echo "format: the files above differ from what clang-format makes of them"
  failed=1
fi
if awk 'length > 120 { print FILENAME ":" FNR ": " length " characters"; long = 1 } END { exit long }' \
  "${files[@]}"; then :; else
  echo "format: lines over 120 characters"
  failed=1
fi
[ "$failed" = 0 ] && echo "format: ${#files[@]} files formatted, no line over 120 characters"
exit "$failed"
