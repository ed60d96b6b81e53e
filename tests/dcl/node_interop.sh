#!/usr/bin/env bash
# Cross-check with node-pkware: our streams expanded by it, its streams
# (binary and ASCII mode) expanded by us, at each dictionary size, on the
# standard inputs (in their small sizes: node-pkware is slow).
#   node_interop.sh BRIM_DCL CORPUS_GEN NODE_DIR
# Exits 77 (skipped) when node or node-pkware is missing outside CI; in CI a
# missing peer is a failure.
set -euo pipefail
dcl=$1 gen=$2 node_dir=$3
if ! command -v node >/dev/null || [ ! -f "$node_dir/node_modules/node-pkware/package.json" ]; then
  echo "node-pkware not installed (scripts/deps/test/dcl.sh installs it)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp" "$dcl" small
jobs=$tmp/jobs
: >"$jobs"
for f in "$tmp"/*.in; do
  base=${f%.in}
  for d in 1024 2048 4096; do
    "$dcl" implode -d "$d" "$f" "$base.$d.ours"
    echo "explode $base.$d.ours $base.$d.ours.node" >>"$jobs"
    for mode in binary ascii; do
      echo "implode $f $base.$d.$mode.node $mode $d" >>"$jobs"
      echo "explode $base.$d.$mode.node $base.$d.$mode.node.self" >>"$jobs"
    done
  done
done
node "$node_dir/pk.mjs" "$jobs" >"$tmp/node.log"
fails=0 passes=0
result() {  # result OK WHAT
  if [ "$1" = 0 ]; then passes=$((passes + 1)); else fails=$((fails + 1)); echo "FAIL: $2"; fi
}
for f in "$tmp"/*.in; do
  base=${f%.in} name=$(basename "$f" .in)
  for d in 1024 2048 4096; do
    cmp -s "$f" "$base.$d.ours.node"; result $? "node-pkware expands our $name/$d"
    for mode in binary ascii; do
      s=$base.$d.$mode.node
      if "$dcl" explode "$s" "$s.ours" 2>/dev/null && cmp -s "$f" "$s.ours"; then
        result 0 ""
      elif ! cmp -s "$f" "$s.self"; then
        # node-pkware 5.1 writes some streams (a 1-byte input, for one) that
        # it cannot expand itself either: a fault of the peer, not ours.
        echo "note: node-pkware's own $name/$d/$mode stream does not expand to the input; not counted"
      else
        result 1 "we do not expand node-pkware's $name/$d/$mode"
      fi
    done
  done
done
grep -q . "$tmp/node.log" && sed 's/^/node-pkware: /' "$tmp/node.log"
echo "node-pkware cross-check: $passes passed, $fails failed"
[ "$fails" = 0 ]
