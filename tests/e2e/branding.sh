#!/usr/bin/env bash
# Branded Windows installers under Wine: `vop a --sfx kelvox-sfx.exe` with --icon, --image,
# --version-info and --execution-level (made by the POSIX vop of the native tree, and by vop.exe
# when the Windows tree has it). kelvox-branding-reader.exe reads the result back through the
# system's own functions; the installer still finds its archive and extracts silently; the stub
# on disk is unchanged; a picture of the wrong size and a signed stub are refused; a branded
# installer signed afterwards verifies and still runs.
# Prints "PASS name" / "FAIL name: why" / "SKIP name: why" per case and a last line
# "branding: N passed, N failed, N skipped".
# Usage: branding.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-branding.XXXXXX")
. "$root/tests/e2e/lib.sh"
# The installer makes its (hidden) dialog even when silent: a virtual display of our own, on
# the first free display number.
start_xvfb 141 190
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
if [ -z "$xvfb_pid" ]; then
  echo "FAIL branding: no virtual X display could be started (Xvfb)"
  exit 1
fi

tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
bin=$build/$tree/bin
if [ ! -f "$bin/kelvox-sfx.exe" ] || [ ! -f "$bin/kelvox-branding-reader.exe" ]; then
  echo "FAIL branding: $bin lacks kelvox-sfx.exe or kelvox-branding-reader.exe"
  exit 1
fi
if [ "$tree" = win64 ]; then
  prefix=$build/wineprefix64 loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64
else
  prefix=$build/wineprefix loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32
fi
[ -x "$server" ] || server=wineserver
"$root/scripts/wine.sh" "$build" "$bin/kelvox-branding-reader.exe" >/dev/null 2>&1  # makes the prefix
run_program() {
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPREFIX=$prefix \
    "$loader" "$@"
}
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
read_back() { run_program "$bin/kelvox-branding-reader.exe" "$(winpath "$1")" 2>/dev/null | tr -d '\r'; }

cd "$work"
mkdir -p pkg && printf 'alpha\n' > pkg/a.txt
printf 'Title=Branded Tool\nPath=.\\dest\n' > script.txt
# An icon of two 32-bit images (16 and 32 pixels), a side picture of the stub's size (80 x 240,
# one colour) and one of another size, written here byte by byte.
python3 - <<'PY'
import struct
def icon_image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes([0x40, 0x90, 0xE0, 0xFF]) * (size * size)
    mask = bytes(((size + 31) // 32 * 4) * size)
    return header + pixels + mask
images = [icon_image(16), icon_image(32)]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip((16, 32), images):
    out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open('tool.ico', 'wb').write(out + b''.join(images))
def bmp(width, height, bgr):
    row = bgr * width + bytes((-3 * width) % 4)
    pixels = row * height
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels
open('side.bmp', 'wb').write(bmp(80, 240, bytes([0xC0, 0x80, 0x20])))
open('square.bmp', 'wb').write(bmp(100, 100, bytes([0, 0, 0])))
PY
cp "$bin/kelvox-sfx.exe" stub.exe
stub_sum=$(md5sum < stub.exe)
brand=(--icon tool.ico --image side.bmp --version-info "ProductName=My Tool"
       --version-info FileVersion=1.4.0.2 --version-info "CompanyName=Example Ltd"
       --version-info "LegalCopyright=(c) 2026 Example" --execution-level highestAvailable)

# The builders: the POSIX vop, and the Windows vop.exe when this tree has one.
builders=()
[ -x "$build/native/bin/vop" ] && builders+=(posix)
[ -f "$bin/vop.exe" ] && builders+=(windows)
[ ${#builders[@]} -gt 0 ] || skip "branded installers" "no native vop and no vop.exe built"
build_installer() {  # BUILDER OUTPUT [OPTIONS...]
  local builder=$1 output=$2
  shift 2
  if [ "$builder" = posix ]; then
    "$build/native/bin/vop" a -q --sfx stub.exe --comment script.txt "$@" "$output" pkg
  else
    run_program "$bin/vop.exe" a -q --sfx stub.exe --comment script.txt "$@" "$output" pkg
  fi
}

for builder in "${builders[@]}"; do
  rm -rf setup.exe plain.exe dest
  if ! build_installer "$builder" setup.exe "${brand[@]}" >vop.log 2>&1; then
    fail "branded installer made by the $builder vop" "$(tail -3 vop.log)"
    continue
  fi
  pass "branded installer made by the $builder vop"
  if [ "$(md5sum < stub.exe)" = "$stub_sum" ]; then pass "the stub on disk is unchanged ($builder)"
  else fail "the stub on disk is unchanged ($builder)" "stub.exe changed"; fi

  got=$(read_back setup.exe)
  missing=""
  for want in file-version=1.4.0.2 product-version=1.4.0.2 translation=040904B0 \
              "ProductName=My Tool" "CompanyName=Example Ltd" "LegalCopyright=(c) 2026 Example" \
              FileVersion=1.4.0.2 icons=1 icon-100=loaded icon-images=2 bitmap=80x240 \
              bitmap-middle=2080C0 execution-level=highestAvailable; do
    grep -qxF -- "$want" <<<"$got" || missing="$missing [$want]"
  done
  if [ -z "$missing" ]; then pass "Windows reads the branded resources back ($builder)"
  else fail "Windows reads the branded resources back ($builder)" "missing$missing; read: $(tr '\n' ' ' <<<"$got")"; fi

  if run_program setup.exe -s >run.log 2>&1 && [ "$(cat dest/pkg/a.txt 2>/dev/null)" = alpha ]; then
    pass "the branded installer finds its archive and extracts silently ($builder)"
  else
    fail "the branded installer finds its archive and extracts silently ($builder)" "$(tail -3 run.log; ls -R dest 2>&1 | head -5)"
  fi

  # The installer grows by what was added, not by a second copy of the old resources.
  build_installer "$builder" plain.exe >vop.log 2>&1
  growth=$(( $(stat -c %s setup.exe) - $(stat -c %s plain.exe) ))
  added=$(( $(stat -c %s tool.ico) + $(stat -c %s side.bmp) + 4096 ))
  if [ -s plain.exe ] && [ "$growth" -le "$added" ]; then
    pass "a branded installer grows only by what was added ($builder: $growth bytes)"
  else
    fail "a branded installer grows only by what was added ($builder)" "$growth bytes, at most $added expected"
  fi

  # The start dialog with the new picture, photographed by the GUI driver when it is built.
  if [ "$builder" = posix ] && [ -f "$bin/kelvox-gui-driver.exe" ]; then
    mkdir -p "$build/screens" && rm -f "$build/screens/branded-start-dialog.png"
    out=$(run_program "$bin/kelvox-gui-driver.exe" start "$(winpath "$work/setup.exe")" "" \
            dialog "Branded Tool" shot "$(winpath "$build/screens/branded-start-dialog.png")" \
            click 2 exit 255 2>&1)
    # The picture's colour covers an 80 x 240 area (the driver writes plain RGB rows).
    shown=$(python3 - "$build/screens/branded-start-dialog.png" <<'PY' 2>&1
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at, idat, width = 8, b'', 0
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b'IHDR': width = struct.unpack('>I', body[:4])[0]
    if kind == b'IDAT': idat += body
    at += 12 + length
raw = zlib.decompress(idat)
stride = 1 + 3 * width
print(sum(raw[r * stride + 1:(r + 1) * stride].count(bytes([0x20, 0x80, 0xC0]))
          for r in range(len(raw) // stride)))
PY
)
    if [ -z "$out" ] && [ "$shown" -ge $((80 * 240)) ] 2>/dev/null; then
      pass "the start dialog shows the new picture"
    else
      fail "the start dialog shows the new picture" "driver: $out; pixels of its colour: $shown"
    fi
  fi

  rm -f wrong.exe
  if ! build_installer "$builder" wrong.exe --image square.bmp >vop.log 2>&1 &&
     grep -q "100 x 100 pixels.*80 x 240 pixels" vop.log && [ ! -e wrong.exe ]; then
    pass "a picture of another size is refused with the size it needs ($builder)"
  else
    fail "a picture of another size is refused with the size it needs ($builder)" "$(tail -2 vop.log)"
  fi
done

# Signing: the branded installer signed afterwards verifies and still runs; a signed stub is
# refused (its signature would break).
if ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null || [ ! -s setup.exe ]; then
  skip "a branded installer signed afterwards" "osslsigncode, openssl or the installer missing"
else
  openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=Kelvox test signer" >/dev/null 2>&1
  rm -rf dest
  if osslsigncode sign -certs cert.pem -key key.pem -in setup.exe -out signed.exe >sign.log 2>&1 &&
     osslsigncode verify -CAfile cert.pem -in signed.exe >>sign.log 2>&1 &&
     run_program signed.exe -s >run.log 2>&1 && [ "$(cat dest/pkg/a.txt 2>/dev/null)" = alpha ]; then
    pass "a branded installer signed afterwards verifies and extracts"
  else
    fail "a branded installer signed afterwards verifies and extracts" "$(tail -n 4 sign.log run.log)"
  fi
  osslsigncode sign -certs cert.pem -key key.pem -in stub.exe -out signed-stub.exe >sign.log 2>&1
  if [ -x "$build/native/bin/vop" ] &&
     ! "$build/native/bin/vop" a -q --sfx signed-stub.exe --icon tool.ico refused.exe pkg >vop.log 2>&1 &&
     grep -q "signed" vop.log && [ ! -e refused.exe ]; then
    pass "a signed stub is refused for branding"
  else
    fail "a signed stub is refused for branding" "$(tail -2 vop.log)"
  fi
fi
WINEPREFIX=$prefix "$server" -w 2>/dev/null
summary branding
