#!/usr/bin/env bash
# End-to-end tests of the programs: the archiver's create/list/test/extract commands and the
# self-extractor, natively or under Wine. Prints "PASS name" / "FAIL name" per case and a last
# line "e2e: N passed, M failed". Exit status 1 when a case failed.
# Usage: run.sh native BUILD_DIR      (programs in BUILD_DIR/native/bin)
#        run.sh wine BUILD_DIR        (programs in BUILD_DIR/win32/bin, or win64/bin where this
#                                     kernel cannot run 32-bit programs; see scripts/wine-tree.sh)
# KELVOX_NATIVE_TREE=asan takes the native programs from BUILD_DIR/asan/bin instead, and
# KELVOX_SKIP_STUB_SIZE=1 leaves out the checks that need the product's stub size (instrumented
# programs are several times larger; see the self-extractor cases below).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

if [ "$mode" = wine ]; then
  tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
  bin=$build/$tree/bin
  vop() { "$root/scripts/wine.sh" "$build" "$bin/vop.exe" "$@"; }
else
  bin=$build/${KELVOX_NATIVE_TREE:-native}/bin
  vop() { "$bin/vop" "$@"; }
fi

pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# Lists files with size, modification second and content hash, relative to a folder.
tree_digest() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r stat -c '%n %s %Y' &&
   find . -type f -print0 | sort -z | xargs -0 -r md5sum &&
   find . -type d | sort)
}

make_tree() {
  local d=$1
  mkdir -p "$d/sub/deeper" "$d/empty dir"
  printf 'hello\n' > "$d/a.txt"
  printf '' > "$d/zero.bin"
  head -c 300000 /dev/urandom > "$d/sub/random.bin"
  yes 'the quick brown fox jumps over the lazy dog' | head -c 2000000 > "$d/sub/deeper/text.txt"
  printf 'unicode\n' > "$d/sub/naïve café ✓.txt"
  touch -d '2001-02-03 04:05:06' "$d/a.txt"
  touch -d '2019-12-31 23:59:59' "$d/sub/random.bin"
}

cd "$work"
make_tree src

# --- round trips ---------------------------------------------------------------------------
roundtrip() {
  local name=$1; shift
  rm -rf out arc.vop
  if ! vop a "$@" arc.vop src >log.txt 2>&1; then fail "$name" "vop a failed: $(tail -3 log.txt)"; return; fi
  if ! vop t arc.vop >log.txt 2>&1; then fail "$name" "vop t failed: $(tail -3 log.txt)"; return; fi
  if ! vop x -o out arc.vop >log.txt 2>&1; then fail "$name" "vop x failed: $(tail -3 log.txt)"; return; fi
  if diff <(tree_digest src) <(tree_digest out/src) >diff.txt; then pass "$name"
  else fail "$name" "trees differ: $(head -5 diff.txt)"; fi
}

roundtrip "store round trip" --method store
if vop a --help 2>&1 | grep -q -- '--level'; then
  roundtrip "lz round trip" --method lz --level 3
  roundtrip "lz solid round trip" --method lz --level 5 --solid
  roundtrip "lz fast round trip" --method lz --level 1
fi

# --- damaged data ---------------------------------------------------------------------------
rm -rf dmg && mkdir dmg && printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789' > dmg/victim.txt
vop a --method store dmg.vop dmg >/dev/null 2>&1
python3 - <<'PY'
data = bytearray(open('dmg.vop', 'rb').read())
i = data.find(b'ABCDEFGHIJ')
data[i + 3] ^= 0x20
open('dmg.vop', 'wb').write(data)
PY
rm -rf dout
vop x -o dout dmg.vop >log.txt 2>&1
status=$?
if [ $status -eq 3 ] && grep -q 'CRC failed in dmg.victim.txt' log.txt && [ ! -e dout/dmg/victim.txt ]; then
  pass "damaged entry: CRC message, exit code 3, no leftover"
else
  fail "damaged entry" "status $status, log: $(cat log.txt | tr '\n' ' '), leftover: $(ls dout/dmg 2>/dev/null)"
fi

# --- encryption -----------------------------------------------------------------------------
if vop a --help 2>&1 | grep -q -- '--password-file'; then
  printf 'correct horse\n' > pw.txt
  printf 'wrong horse\n' > bad.txt
  for hdr in "" "--encrypt-headers"; do
    label="encrypted ${hdr:-entries}"
    rm -rf out enc.vop
    if vop a --method lz --password-file pw.txt $hdr enc.vop src >log.txt 2>&1 &&
       vop x --password-file pw.txt -o out enc.vop >log.txt 2>&1 &&
       diff <(tree_digest src) <(tree_digest out/src) >/dev/null; then
      pass "$label: right password"
    else
      fail "$label: right password" "$(tail -3 log.txt)"
    fi
    rm -rf out
    vop x --password-file bad.txt -o out enc.vop >log.txt 2>&1
    status=$?
    if [ $status -ne 0 ] && grep -qiE 'wrong password|CRC failed in the encrypted file|header is corrupt' log.txt; then
      pass "$label: wrong password refused"
    else
      fail "$label: wrong password refused" "status $status: $(tail -3 log.txt)"
    fi
  done
fi

# --- self-extractor (native console stub) ---------------------------------------------------
# The stub finds its archive only within the first 512 KiB of its file. Under
# KELVOX_SKIP_STUB_SIZE=1 (instrumented programs) the size is not checked, and a stub too large
# for its archive to be found is not run.
if [ "$mode" = native ] && [ -x "$bin/kelvox-sfx" ]; then
  size=$(stat -c %s "$bin/kelvox-sfx")
  if [ "${KELVOX_SKIP_STUB_SIZE:-0}" = 1 ] && [ "$size" -ge 524288 ]; then
    echo "SKIP self-extractor extracts its archive: the stub ($size bytes) is past the search window"
  else
    rm -rf sfxout && mkdir sfxout
    if vop a --sfx "$bin/kelvox-sfx" installer src >log.txt 2>&1 && chmod +x installer &&
       (cd sfxout && ../installer </dev/null >../log.txt 2>&1) &&
       diff <(tree_digest src) <(tree_digest sfxout/src) >/dev/null; then
      pass "self-extractor extracts its archive"
    else
      fail "self-extractor extracts its archive" "$(tail -3 log.txt)"
    fi
  fi
  if [ "${KELVOX_SKIP_STUB_SIZE:-0}" = 1 ]; then echo "SKIP self-extractor stub size ($size bytes)"
  elif [ "$size" -lt 524288 ]; then pass "self-extractor stub is under 512 KiB ($size bytes)"
  else fail "self-extractor stub size" "$size bytes"; fi
fi

echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
