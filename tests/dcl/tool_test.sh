#!/usr/bin/env bash
# The brim-dcl command line: files and "-" for standard input and output,
# exit status 0 on success, 1 with a one-line message otherwise.
#   tool_test.sh BRIM_DCL
set -uo pipefail
dcl=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passes=0 fails=0
ok() { passes=$((passes + 1)); }
bad() { fails=$((fails + 1)); echo "FAIL: $1"; }
expect_fail() {  # expect_fail WHAT ARGS... : status 1 and exactly one line on stderr
  local what=$1; shift
  "$@" >"$tmp/out" 2>"$tmp/err"
  local rc=$?
  if [ "$rc" = 1 ] && [ "$(wc -l <"$tmp/err")" = 1 ]; then ok; else bad "$what (status $rc, $(wc -l <"$tmp/err") lines)"; fi
}

# The published test vector, through standard input and output.
printf '\000\004\202\044\045\217\200\177' >"$tmp/vector"
if [ "$("$dcl" explode - - <"$tmp/vector")" = AIAIAIAIAIAIA ]; then ok; else bad "test vector"; fi

# Round trips through files and pipes at each dictionary size.
for i in $(seq 1 300); do echo "line $i of the archive catalogue, volume $((i % 7))"; done >"$tmp/text"
for d in 1024 2048 4096; do
  "$dcl" implode -d $d "$tmp/text" "$tmp/packed.$d" && ok || bad "implode -d $d"
  if [ "$(od -An -tx1 -N2 "$tmp/packed.$d" | tr -d ' ')" = "00$(printf %02x $(( d == 1024 ? 4 : d == 2048 ? 5 : 6 )))" ]; then ok; else bad "header -d $d"; fi
  "$dcl" explode "$tmp/packed.$d" - | cmp -s - "$tmp/text" && ok || bad "explode to stdout -d $d"
  "$dcl" implode -d $d - - <"$tmp/text" | "$dcl" explode - "$tmp/back" && cmp -s "$tmp/back" "$tmp/text" && ok || bad "pipe -d $d"
done
"$dcl" implode "$tmp/text" "$tmp/default" && cmp -s "$tmp/default" "$tmp/packed.4096" && ok || bad "default dictionary is 4096"

# Damage and bad use.
head -c 6 "$tmp/vector" >"$tmp/cut"
expect_fail "truncated stream" "$dcl" explode "$tmp/cut" "$tmp/x"
printf '\002\004\001\377' >"$tmp/badhead"
expect_fail "bad header" "$dcl" explode "$tmp/badhead" "$tmp/x"
expect_fail "missing input" "$dcl" explode "$tmp/none" "$tmp/x"
expect_fail "unwritable output" "$dcl" implode "$tmp/text" "$tmp/no/such/dir/x"
expect_fail "bad dictionary" "$dcl" implode -d 512 "$tmp/text" "$tmp/x"
expect_fail "unknown operation" "$dcl" squeeze "$tmp/text" "$tmp/x"
expect_fail "missing operand" "$dcl" explode "$tmp/text"

echo "brim-dcl tool: $passes passed, $fails failed"
[ "$fails" = 0 ]
