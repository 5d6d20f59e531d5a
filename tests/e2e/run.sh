#!/usr/bin/env bash
# End-to-end tests of the programs: the archiver's create/list/test/extract commands and the
# self-extractor, natively or under Wine. Prints "PASS name" / "FAIL name" per case and a last
# line "e2e: N passed, M failed". Exit status 1 when a case failed.
# Usage: run.sh native BUILD_DIR      (programs in BUILD_DIR/native/bin)
#        run.sh wine BUILD_DIR        (programs in BUILD_DIR/win32/bin, or win64/bin where this
#                                     kernel cannot run 32-bit programs; see scripts/wine-tree.sh)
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
  bin=$build/native/bin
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

# --- filters --------------------------------------------------------------------------------
# Files the filters are for, made here: x86-like code (ELF header, calls to a few hundred
# functions), a 16-bit stereo WAV, a clean 8-bit tone, a grey BMP and a table of records.
if vop a --help 2>&1 | grep -q -- '--filters'; then
  rm -rf media && mkdir media
  python3 - media <<'PY'
import math, random, struct, sys
d = sys.argv[1]
r = random.Random(5)
ops = bytes([0x48, 0x89, 0x8B, 0x83, 0xC3, 0x0F, 0x85, 0x74, 0x31, 0xC0, 0x41, 0x5D, 0x55, 0x53])
size = 700000
funcs = [r.randrange(size) for _ in range(300)]
code = bytearray(b'\x7fELF\x02\x01\x01\x00')
while len(code) + 5 < size:
    code += bytes(r.choice(ops) for _ in range(r.randrange(12)))
    code.append(0xE8 if r.random() < 0.75 else 0xE9)
    code += struct.pack('<i', funcs[r.randrange(300)] - (len(code) + 4))
open(d + '/code.bin', 'wb').write(bytes(code[:size]))

def wav(name, frames, channels, bits, step, noise):
    fb = channels * bits // 8
    out = bytearray(b'RIFF' + struct.pack('<I', 36 + frames * fb) + b'WAVEfmt ' +
                    struct.pack('<IHHIIHH', 16, 1, channels, 22050, 22050 * fb, fb, bits) +
                    b'data' + struct.pack('<I', frames * fb))
    for i in range(frames):
        for c in range(channels):
            v = math.sin(i * (step + 0.003 * c)) * 0.6 + math.sin(i * 0.0007) * 0.3
            n = r.randint(-noise, noise)
            out += bytes([(128 + int(v * 120) + n) & 255]) if bits == 8 else \
                   struct.pack('<h', int(v * 30000) + n * 40)
    open(d + '/' + name, 'wb').write(out)
wav('stereo.wav', 60000, 2, 16, 0.01, 1)
wav('tone.wav', 120000, 1, 8, 0.05, 0)

w, h = 300, 200
line = (w * 3 + 3) // 4 * 4
bmp = bytearray(b'BM' + struct.pack('<IIIIiiHHIIiiII', 54 + line * h, 0, 54, 40, w, h, 1, 24, 0,
                                   line * h, 2835, 2835, 0, 0))
for y in range(h):
    row = bytearray()
    for x in range(w):
        g = (x + y) * 100 // (w + h) + (90 if (x - w // 2) ** 2 + (y - h // 2) ** 2 < w * w // 9 else 20) + r.randrange(16)
        row += bytes([g, g, g + 30])
    bmp += row + bytes(line - len(row))
open(d + '/image.bmp', 'wb').write(bmp)

table = bytearray()
value = 1000
for i in range(20000):
    value += r.randrange(7)
    table += struct.pack('<II', i, value) + bytes(range(0x48, 0x4C))
open(d + '/table.bin', 'wb').write(table)
PY
  rm -rf out fa.vop fn.vop
  if vop a --filters auto fa.vop media >log.txt 2>&1; then
    note=$(grep '^Done:' log.txt)
    missing=""
    for f in E8 Delta Audio RGB; do
      echo "$note" | grep -q "$f x" || missing="$missing $f"
    done
    if [ -z "$missing" ]; then pass "vop a --filters auto uses E8, Delta, Audio and RGB"
    else fail "filters chosen" "missing$missing in: $note"; fi
    if vop t fa.vop >log.txt 2>&1 && vop x -o out fa.vop >log.txt 2>&1 &&
       diff <(tree_digest media) <(tree_digest out/media) >diff.txt; then
      pass "filtered round trip"
    else
      fail "filtered round trip" "$(tail -3 log.txt) $(head -3 diff.txt)"
    fi
    vop a --filters none fn.vop media >log.txt 2>&1
    auto=$(stat -c %s fa.vop); none=$(stat -c %s fn.vop)
    if [ "$auto" -lt "$none" ]; then pass "filtered archive is smaller ($auto < $none bytes)"
    else fail "filtered archive is smaller" "$auto >= $none bytes"; fi
  else
    fail "vop a --filters auto" "$(tail -3 log.txt)"
  fi
  rm -rf out fs.vop
  if vop a --level 2 --solid fs.vop media >log.txt 2>&1 && vop x -o out fs.vop >log.txt 2>&1 &&
     diff <(tree_digest media) <(tree_digest out/media) >diff.txt; then
    pass "filtered solid round trip"
  else
    fail "filtered solid round trip" "$(tail -3 log.txt) $(head -3 diff.txt)"
  fi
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
if [ "$mode" = native ] && [ -x "$bin/kelvox-sfx" ]; then
  rm -rf sfxout && mkdir sfxout
  if vop a --sfx "$bin/kelvox-sfx" installer src >log.txt 2>&1 && chmod +x installer &&
     (cd sfxout && ../installer </dev/null >../log.txt 2>&1) &&
     diff <(tree_digest src) <(tree_digest sfxout/src) >/dev/null; then
    pass "self-extractor extracts its archive"
  else
    fail "self-extractor extracts its archive" "$(tail -3 log.txt)"
  fi
  size=$(stat -c %s "$bin/kelvox-sfx")
  if [ "$size" -lt 524288 ]; then pass "self-extractor stub is under 512 KiB ($size bytes)"
  else fail "self-extractor stub size" "$size bytes"; fi
fi

echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
