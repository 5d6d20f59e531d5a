#!/usr/bin/env bash
# Archives from an independent writer (tests/reference/reference_writer.py, which shares no code
# with ours) must pass `vop t` and extract with `vop x` to exactly the bytes the writer put in;
# the copy with a wrong data CRC must fail `vop t` with exit code 3. Prints "PASS name" /
# "FAIL name" per check and a last line "reference archives: N passed, N failed, N skipped".
# Usage: reference_archives.sh BUILD_DIR   (vop in BUILD_DIR/native/bin, or the tree that
#        KELVOX_NATIVE_TREE names)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
vop=$(cd "$1" && pwd)/${KELVOX_NATIVE_TREE:-native}/bin/vop
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-reference.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

if ! python3 "$root/tests/reference/reference_writer.py" "$work/made" 2>"$work/log"; then
  fail "reference writer" "$(tail -3 "$work/log")"
else
  count=0
  for archive in "$work"/made/*.vop; do
    name=$(basename "$archive" .vop)
    [ "$name" = bad-crc ] && continue
    count=$((count + 1))
    if ! "$vop" t -q "$archive" >"$work/log" 2>&1; then
      fail "reference $name: vop t" "$(tail -3 "$work/log")"
    else
      pass "reference $name: vop t"
    fi
    if ! "$vop" x -q -o "$work/out-$name" "$archive" >"$work/log" 2>&1; then
      fail "reference $name: vop x" "$(tail -3 "$work/log")"
    elif ! diff -r "$work/made/$name.files" "$work/out-$name" >"$work/log" 2>&1; then
      fail "reference $name: vop x" "extracted files differ: $(head -3 "$work/log")"
    else
      pass "reference $name: vop x"
    fi
  done
  [ "$count" -ge 3 ] || fail "reference archives" "the writer made only $count archives"
  "$vop" t -q "$work/made/bad-crc.vop" >"$work/log" 2>&1
  status=$?
  if [ "$status" -eq 3 ]; then
    pass "reference bad-crc: vop t reports the CRC error"
  else
    fail "reference bad-crc: vop t" "exit code $status, not 3"
  fi
fi
summary "reference archives"
