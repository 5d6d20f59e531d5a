#!/usr/bin/env bash
# End-to-end tests of the programs: the archiver's create/list/test/extract commands and the
# self-extractor, natively or under Wine. Prints "PASS name" / "FAIL name: why" / "SKIP name: why"
# per case and a last line "e2e: N passed, N failed, N skipped". Exit status 1 when a case failed.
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
trap 'umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

if [ "$mode" = wine ]; then
  tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
  bin=$build/$tree/bin
  vop() { "$root/scripts/wine.sh" "$build" "$bin/vop.exe" "$@"; }
else
  bin=$build/${KELVOX_NATIVE_TREE:-native}/bin
  vop() { "$bin/vop" "$@"; }
fi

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
  seeded_bytes 1 300000 > "$d/sub/random.bin"
  yes 'the quick brown fox jumps over the lazy dog' | head -c 2000000 > "$d/sub/deeper/text.txt"
  printf 'unicode\n' > "$d/sub/naïve café ✓.txt"
  # Prose without long repeats: the file that auto gives to PPM, between files that go to LZ.
  awk 'BEGIN { srand(7); split("the archive holds files and folders of an installer which reads its script before writing", w, " ");
               for (i = 0; i < 40000; i++) printf "%s%s", w[int(rand() * 16) + 1], (i % 13 == 12 ? "\n" : " ") }' > "$d/sub/prose.txt"
  # A noisy tone, which LZ with its sound filter packs far smaller than PPM.
  python3 -c 'import math, random, struct, wave
random.seed(3)
w = wave.open("'"$d"'/sub/tone.wav", "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", int(9000 * math.sin(i / 9.0) + random.randint(-300, 300)),
                                   int(7000 * math.sin(i / 13.0) + random.randint(-300, 300))) for i in range(60000)))'
  # Prose, a table of counters and the prose again, in one file: auto changes coder inside it
  # both ways (PPM for the prose, LZ for the table and for most of the repeat).
  python3 -c 'import struct, sys
sys.stdout.buffer.write(b"".join(struct.pack("<HBB", i & 0xFFFF, 0x11, 0x22) for i in range(80000)))' > "$d/table.tmp"
  cat "$d/sub/prose.txt" "$d/table.tmp" "$d/sub/prose.txt" > "$d/sub/bundle.bin" && rm "$d/table.tmp"
  touch -d '2001-02-03 04:05:06' "$d/a.txt"
  touch -d '2019-12-31 23:59:59' "$d/sub/random.bin"
}

cd "$work"
make_tree src

# Whether vop a lists an option in its help; an option missing from it is a failure (a reworded
# help must not leave out the cases of that option unnoticed). The help is read whole first:
# grep -q leaving at the first match would break the pipe under vop, and pipefail would turn
# that into a no.
vop_a_help=$(vop a --help 2>&1)
vop_a_offers() {
  grep -q -- "$1" <<<"$vop_a_help" && return 0
  fail "vop a --help names $1" "missing, so its cases did not run: $(head -3 <<<"$vop_a_help" | tr '\n' ' ')"
  return 1
}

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
if vop_a_offers '--level'; then
  roundtrip "lz round trip" --method lz --level 3
  roundtrip "lz solid round trip" --method lz --level 5 --solid
  roundtrip "lz fast round trip" --method lz --level 1
fi
if vop_a_offers 'ppm'; then
  roundtrip "ppm round trip" --method ppm
  # A heap of 1 MiB at order 64: the random file fills it and the model restarts many times.
  roundtrip "ppm solid round trip, small heap" --method ppm --solid --order 64 --memory 1
  roundtrip "auto round trip" --method auto
  roundtrip "auto solid round trip" --method auto --solid --order 12 --memory 16
fi

# --- names in messages use the system's separator ----------------------------------------
rm -rf out arc.vop
vop a --method store arc.vop src >/dev/null 2>&1
vop x -o out arc.vop >log.txt 2>&1
shown='src/sub/deeper/text.txt'
[ "$mode" = wine ] && shown='src\sub\deeper\text.txt'
if grep -qF "Extracting $shown" log.txt; then pass "messages name paths with the system's separator"
else fail "messages name paths with the system's separator" "$(grep text.txt log.txt)"; fi

# --- a destination whose parents are missing, typed with '/' -------------------------------
rm -rf deep arc.vop
vop a --method store arc.vop src >/dev/null 2>&1
if vop x -o deep/er/dest arc.vop >log.txt 2>&1 && diff <(tree_digest src) <(tree_digest deep/er/dest/src) >/dev/null; then
  pass "vop x -o makes missing parents"
else
  fail "vop x -o makes missing parents" "$(tail -3 log.txt)"
fi

# --- filters --------------------------------------------------------------------------------
# Files the filters are for, made here: x86-like code (ELF header, calls to a few hundred
# functions), a 16-bit stereo WAV, a clean 8-bit tone, a grey BMP and a table of records.
if vop_a_offers '--filters'; then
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
  if vop a --method lz --filters auto fa.vop media >log.txt 2>&1; then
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
    vop a --method lz --filters none fn.vop media >log.txt 2>&1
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
damaged_entry_case() {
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
  pass "damaged entry: CRC message, exit code 3, no leftover${queue_note:-}"
else
  fail "damaged entry${queue_note:-}" "status $status, log: $(cat log.txt | tr '\n' ' '), leftover: $(ls dout/dmg 2>/dev/null)"
fi
}
damaged_entry_case

# --- encryption -----------------------------------------------------------------------------
if vop_a_offers '--password-file'; then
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

# --- no password left in memory at exit ------------------------------------------------------
# The process is stopped at its exit call under gdb and its memory dumped; the password must
# appear in it neither as bytes nor as UTF-16.
# Not with instrumented programs: their reserved shadow memory makes a dump of terabytes.
if [ "$mode" = native ] && [ -f pw.txt ] && [ "${KELVOX_NATIVE_TREE:-native}" != native ]; then
  skip "password wiped at exit" "instrumented programs"
elif [ "$mode" = native ] && [ -f pw.txt ]; then
  for run in "right pw.txt" "wrong bad.txt"; do
    set -- $run
    password=$(head -1 "$2")
    rm -rf out core.dump
    if ! command -v gdb >/dev/null; then skip "password wiped at exit ($1)" "no gdb"; break; fi
    gdb -q -batch -ex 'catch syscall exit_group' -ex run -ex "gcore $work/core.dump" \
      --args "$bin/vop" x -y --password-file "$2" -o out enc.vop >/dev/null 2>&1 </dev/null
    if [ ! -s core.dump ]; then skip "password wiped at exit ($1)" "gdb made no dump"; continue; fi
    copies=$(( $(grep -c -a -F -- "$password" core.dump) + $(strings -el core.dump | grep -c -F -- "$password") ))
    if [ "$copies" -eq 0 ]; then pass "password wiped at exit ($1 password)"
    else fail "password wiped at exit ($1 password)" "$copies copies in the memory dump"; fi
  done
  rm -f core.dump
fi

# --- a signal ends extraction promptly, without a partial file -------------------------------
# Each run is stopped at once and let on in short slices until its handler is installed and then
# until the output file has appeared; the file is checked to be partial, and only then the
# signal is sent: the case acts mid-file whatever the speed or load of the machine.
signal_cases() {
if [ "$mode" = native ]; then
  sig_size=$((48 << 20))
  rm -rf big sigout && mkdir big && head -c $sig_size /dev/zero > big/zeros.bin
  # PPM: zeros still decode slowly enough (about 50 MB/s) that the file is mid-way when the
  # signal comes after the first cancel checks' grace of 100 ms.
  vop a --method ppm big.vop big >/dev/null 2>&1
  rm -rf big
  for signal in TERM INT HUP; do
    name="SIG$signal ends vop x mid-file: exit 255, no partial file${queue_note:-}"
    rm -rf sigout
    "$bin/vop" x -o sigout big.vop >log.txt 2>&1 </dev/null &
    pid=$!
    why=""
    if ! run_stopped_until $pid catches_signal $pid $signal; then
      why="ended without a handler for SIG$signal"
    elif ! run_stopped_until $pid test -e sigout/big/zeros.bin; then why="ended before writing the file"
    else
      # Past the grace in which a break is not yet acted on, so it ends this file, not the next.
      kill -CONT $pid 2>/dev/null; sleep 0.2
      if ! stop_process $pid; then why="ended within 0.2 s of creating the file"
      else
        written=$(stat -c %s sigout/big/zeros.bin)
        [ "$written" -lt $sig_size ] || why="the file was whole ($written bytes) when the signal came"
      fi
    fi
    kill -s $signal $pid 2>/dev/null
    kill -CONT $pid 2>/dev/null
    wait $pid
    status=$?
    if [ -n "$why" ]; then fail "$name" "$why"
    elif [ $status -eq 255 ] && [ ! -e sigout/big/zeros.bin ]; then pass "$name"
    else fail "$name" "status $status, left: $(ls sigout/big 2>/dev/null)"; fi
  done
  rm -rf sigout big.vop
fi
}
signal_cases

# --- self-extractor (native console stub) ---------------------------------------------------
# The stub finds its archive only within the first 512 KiB of its file. Under
# KELVOX_SKIP_STUB_SIZE=1 (instrumented programs) the size is not checked, and a stub too large
# for its archive to be found is not run.
if [ "$mode" = native ] && [ -x "$bin/kelvox-sfx" ]; then
  size=$(stat -c %s "$bin/kelvox-sfx")
  if [ "${KELVOX_SKIP_STUB_SIZE:-0}" = 1 ] && [ "$size" -ge 524288 ]; then
    skip "self-extractor extracts its archive" "the stub ($size bytes) is past the search window"
  else
    rm -rf sfxout && mkdir sfxout
    if vop a --sfx "$bin/kelvox-sfx" installer src >log.txt 2>&1 && chmod +x installer &&
       (cd sfxout && ../installer </dev/null >../log.txt 2>&1) &&
       diff <(tree_digest src) <(tree_digest sfxout/src) >/dev/null; then
      pass "self-extractor extracts its archive"
    else
      fail "self-extractor extracts its archive" "$(tail -3 log.txt)"
    fi
    if vop_a_offers 'ppm'; then
      for opts in "--method ppm" "--method ppm --solid --memory 1 --order 64" "--method auto --solid"; do
        rm -rf sfxout installer && mkdir sfxout
        # shellcheck disable=SC2086
        if vop a $opts --sfx "$bin/kelvox-sfx" installer src >log.txt 2>&1 && chmod +x installer &&
           (cd sfxout && ../installer </dev/null >../log.txt 2>&1) &&
           diff <(tree_digest src) <(tree_digest sfxout/src) >/dev/null; then
          pass "self-extractor extracts its archive, $opts"
        else
          fail "self-extractor extracts its archive, $opts" "$(tail -3 log.txt)"
        fi
      done
    fi
  fi
  if [ "${KELVOX_SKIP_STUB_SIZE:-0}" = 1 ]; then skip "self-extractor stub size" "instrumented stub ($size bytes)"
  elif [ "$size" -lt 524288 ]; then pass "self-extractor stub is under 512 KiB ($size bytes)"
  else fail "self-extractor stub size" "$size bytes"; fi
fi

# --- entries larger than 4 GiB: the 64-bit size fields ---------------------------------------
# The input is sparse, so it is quick to make and small on disk; its few bytes of data lie at the
# start, across the 4 GiB mark and at the end. `vop l` shows both sizes whole only when the high
# size fields are right. One stored case natively, checked by `vop t` (the CRC covers every byte
# read back past the mark); the LZ codecs past 4 GiB of one entry run the same code as below it.
# Under Wine one LZ case with extraction, for the Windows file calls of large offsets (about a
# minute: Wine writes the 4 GiB out in full). Not with the instrumented programs: minutes of
# the same loops.
large_size=$(( (1 << 32) + (1 << 20) + 123 ))
if [ "$mode" = wine ]; then large_opts="--method lz --level 1"; else large_opts="--method store"; fi
if [ "${KELVOX_NATIVE_TREE:-native}" != native ]; then
  skip "larger than 4 GiB" "instrumented programs"
else
  name="larger than 4 GiB, $large_opts"
  rm -rf big out big.vop && mkdir big
  printf 'before the large file\n' > big/first.txt
  truncate -s "$large_size" big/huge.bin
  printf 'start of the large file\n' | dd of=big/huge.bin conv=notrunc status=none
  seeded_bytes 4 4096 | dd of=big/huge.bin bs=2048 seek=$(( (1 << 32) / 2048 - 1 )) conv=notrunc status=none
  printf 'end' | dd of=big/huge.bin bs=1 seek=$(( large_size - 3 )) conv=notrunc status=none
  printf 'after the large file\n' > big/small.txt
  # shellcheck disable=SC2086
  if ! vop a -q $large_opts big.vop big/first.txt big/huge.bin big/small.txt >log.txt 2>&1; then
    fail "$name" "vop a failed: $(tail -3 log.txt)"
  else
    vop l big.vop >list.txt 2>&1
    sizes=$(awk '/huge\.bin/ { print $1, $2, $3 }' list.txt)
    want="$large_size"
    [ "$mode" = wine ] || want="$large_size $large_size stored"
    if [ "${sizes#"$want"}" = "$sizes" ]; then
      fail "$name" "vop l shows '$sizes' for huge.bin, expected '$want'"
    elif [ "$mode" = native ]; then
      if vop t big.vop >log.txt 2>&1; then pass "$name"
      else fail "$name" "vop t: $(tail -3 log.txt)"; fi
    elif vop x -o out big.vop >log.txt 2>&1 && cmp -s big/first.txt out/first.txt &&
         cmp -s big/small.txt out/small.txt &&
         [ "$(stat -c %s out/huge.bin)" = "$large_size" ] &&
         cmp -s <(head -c 4096 big/huge.bin; tail -c $(( large_size - (1 << 32) + 2048 )) big/huge.bin) \
                <(head -c 4096 out/huge.bin; tail -c $(( large_size - (1 << 32) + 2048 )) out/huge.bin); then
      pass "$name"
    else
      fail "$name" "round trip: $(tail -3 log.txt)"
    fi
  fi
  rm -rf big out big.vop
fi

# --- an output that cannot take the archive, or the extracted files ---------------------------
# A full disk: a small file system where one can be mounted (as root, as in CI); elsewhere a
# file-size limit makes the writes fail the same way (natively only: under Wine the limit would
# hit Wine's own files). Each failed write is reported once: a console without a terminal has
# nobody to ask whether to retry, so it does not ask.
full_disk_cases() {
mkdir -p full
if mount -t tmpfs -o size=1m kelvox-full full 2>/dev/null; then
  how="on a full 1 MiB file system"
elif [ "$mode" = native ]; then
  how="past a 1 MiB file-size limit"
else
  how=""
fi
on_full_disk() {  # on_full_disk VOP-ARGUMENTS...: the log in log.txt, the exit status in $status
  if [ "$how" = "past a 1 MiB file-size limit" ]; then
    (trap '' XFSZ; ulimit -f 1024; exec "$bin/vop" "$@") >log.txt 2>&1
  else
    vop "$@" >log.txt 2>&1
  fi
  status=$?
}
if [ -z "$how" ]; then
  skip "full disk under Wine" "no file system of our own can be mounted here"
else
  on_full_disk a --method store full/arc.vop src
  if [ "$status" -eq 5 ] && [ "$(grep -c 'Write error' log.txt)" -eq 1 ] && [ ! -e full/arc.vop ]; then
    pass "vop a on a full disk $how: exit code 5, one message, no half-written archive${queue_note:-}"
  else
    fail "vop a on a full disk $how${queue_note:-}" "status $status, left: $(ls full), log: $(tail -3 log.txt | tr '\n' ' ')"
  fi
  rm -f arc.vop && vop a -q --method lz arc.vop src >/dev/null 2>&1
  on_full_disk x -o full/out arc.vop
  if [ "$status" -eq 5 ] && [ "$(grep -c 'Write error' log.txt)" -eq 1 ]; then
    pass "vop x on a full disk $how: exit code 5, the write error once${queue_note:-}"
  else
    fail "vop x on a full disk $how${queue_note:-}" "status $status, log: $(grep -v '^Extracting' log.txt | tr '\n' ' ')"
  fi
  rm -rf full/out arc.vop
fi
umount full 2>/dev/null
}
full_disk_cases

# Headers are completed in place, so the archive cannot go to a pipe; the pipe itself stays.
if [ "$mode" = native ]; then
  rm -f pipe && mkfifo pipe
  vop a --method store pipe src >log.txt 2>&1
  status=$?
  if [ $status -eq 9 ] && grep -q 'not a regular file' log.txt && [ -p pipe ]; then
    pass "archive to a pipe refused, the pipe kept"
  else
    fail "archive to a pipe" "status $status: $(tail -2 log.txt)"
  fi
  rm -f pipe
fi

# --- volumes ----------------------------------------------------------------------------------
# A tree whose large files span several 100 KiB volumes and whose small ones share a volume.
mkdir -p vsrc
printf 'small\n' > vsrc/a.txt
seeded_bytes 2 400000 > vsrc/big.bin
yes 'volumes of a split archive' | head -c 1000000 > vsrc/text.txt
printf 'last\n' > vsrc/z.txt
printf 'secret\n' > vpw.txt

# Every volume at most 100 KiB, the set complete; then tested, extracted and compared.
volume_roundtrip() {
  local name=$1 first=$2; shift 2
  rm -rf vols out && mkdir vols
  if ! vop a -q --volume 100k "$@" vols/arc.vop vsrc >log.txt 2>&1; then
    fail "$name" "vop a failed: $(tail -3 log.txt)"; return
  fi
  local count largest
  count=$(ls vols | wc -l)
  largest=$(stat -c %s vols/* | sort -n | tail -1)
  if [ "$count" -lt 4 ] || [ "$largest" -gt 102400 ] || [ ! -e "vols/$first" ]; then
    fail "$name" "$count volumes, the largest $largest bytes: $(ls vols | tr '\n' ' ')"; return
  fi
  if ! vop t --password-file vpw.txt "vols/$first" >log.txt 2>&1; then fail "$name" "vop t failed: $(tail -3 log.txt)"; return; fi
  if ! vop x --password-file vpw.txt -o out "vols/$first" >log.txt 2>&1; then fail "$name" "vop x failed: $(tail -3 log.txt)"; return; fi
  if diff <(tree_digest vsrc) <(tree_digest out/vsrc) >diff.txt; then pass "$name"
  else fail "$name" "trees differ: $(head -5 diff.txt)"; fi
}

volume_roundtrip "volumes: stored" arc.part1.vop --method store
volume_roundtrip "volumes: lz" arc.part1.vop --method lz
volume_roundtrip "volumes: lz solid, older names" arc.vop --method lz --solid --old-names
volume_roundtrip "volumes: lz encrypted" arc.part1.vop --method lz --password-file vpw.txt
volume_roundtrip "volumes: encrypted headers" arc.part1.vop --method store --password-file vpw.txt --encrypt-headers

# Sizes that are not sizes, and volumes too small for a header: refused, nothing left behind.
rm -rf vols && mkdir vols
vop a -q --volume 12q vols/arc.vop vsrc >log.txt 2>&1
s1=$?
vop a -q --volume 40 vols/arc.vop vsrc >log.txt 2>&1
s2=$?
if [ $s1 -eq 2 ] && [ $s2 -eq 2 ] && grep -q 'too small' log.txt && [ -z "$(ls vols)" ]; then
  pass "volumes: bad and too small sizes refused, no volume left"
else
  fail "volumes: bad and too small sizes" "status $s1 and $s2, left: $(ls vols | tr '\n' ' '): $(tail -2 log.txt)"
fi

# The listing walks the whole set; a split entry counts once.
rm -rf vols && mkdir vols
vop a -q --volume 100k --method store vols/arc.vop vsrc >/dev/null 2>&1
vop l vols/arc.part1.vop >list.txt 2>&1
status=$?
if [ $status -eq 0 ] && grep -q 'split-before,split-after' list.txt &&
   grep -q '^4 files, 1 folders, 1400011 bytes' list.txt; then
  pass "volumes: vop l lists the set"
else
  fail "volumes: vop l lists the set" "status $status: $(grep -v '^ ' list.txt | tail -3)"
fi
# --json lists what the table lists, piece by piece, and nothing else goes to standard output
# (the names of the further volumes go to standard error).
vop l --json vols/arc.part1.vop >list.json 2>log.txt
status=$?
pieces=$(grep -cE '  vsrc([/\\]|.?$)' list.txt)
if [ $status -eq 0 ] && python3 - list.json "$pieces" >>log.txt 2>&1 <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
assert len(entries) == int(sys.argv[2]), (len(entries), sys.argv[2])
whole = [e["name"] for e in entries if not e["split_before"]]
assert sorted(whole) == ["vsrc", "vsrc/a.txt", "vsrc/big.bin", "vsrc/text.txt", "vsrc/z.txt"], whole
PY
then
  pass "volumes: vop l --json lists the set as the table does"
else
  fail "volumes: vop l --json lists the set" "status $status, $pieces pieces in the table: $(tail -3 log.txt)"
fi

# What was extracted is whole: every file in out matches its source.
volume_outputs_whole() {
  local f
  for f in a.txt big.bin text.txt z.txt; do
    [ -e "out/vsrc/$f" ] && ! cmp -s "out/vsrc/$f" "vsrc/$f" && return 1
  done
  return 0
}
volume_failure() {
  local name=$1 want=$2 message=$3
  rm -rf out
  vop x -o out vols/arc.part1.vop </dev/null >log.txt 2>&1
  local status=$?
  if [ $status -eq "$want" ] && grep -qF "$message" log.txt && volume_outputs_whole &&
     [ "$(find out -type f 2>/dev/null | wc -l)" -lt 4 ]; then
    pass "$name"
  else
    fail "$name" "status $status: $(tail -3 log.txt)"
  fi
}
volume_fault_cases() {
[ -d vols ] || { mkdir vols && vop a -q --volume 100k --method store vols/arc.vop vsrc >/dev/null 2>&1; }
cp vols/arc.part3.vop part3.keep
rm vols/arc.part3.vop
volume_failure "volumes: a missing volume is named and cancelled without a terminal${queue_note:-}" 3 'arc.part3.vop'
if grep -q 'The required volume is absent' log.txt; then pass "volumes: a missing volume is reported${queue_note:-}"
else fail "volumes: a missing volume is reported" "$(tail -3 log.txt)"; fi
seeded_bytes 3 50000 > vols/arc.part3.vop
volume_failure "volumes: a volume that is not an archive${queue_note:-}" 2 'unknown format or damaged'
cp part3.keep vols/arc.part3.vop
printf 'X' | dd of=vols/arc.part3.vop bs=1 seek=50000 conv=notrunc 2>/dev/null
volume_failure "volumes: a damaged piece fails its packed CRC${queue_note:-}" 3 'Packed data CRC failed in'
if grep -q '^CRC failed in' log.txt; then pass "volumes: the damaged entry fails its CRC${queue_note:-}"
else fail "volumes: the damaged entry fails its CRC" "$(tail -3 log.txt)"; fi
rm -rf vols out part3.keep
}
volume_fault_cases

# On a terminal the prompt takes a corrected name (relative to the folder vop started in) and
# asks again while the name is wrong; "." cancels.
if [ "$mode" = native ] && command -v script >/dev/null; then
  mkdir vols
  vop a -q --volume 100k --method store vols/arc.vop vsrc >/dev/null 2>&1
  last=$(ls vols | sort -V | tail -1)
  mv "vols/$last" moved.vop
  printf 'wrong.vop\nmoved.vop\n' | script -qec "'$bin/vop' x -o out vols/arc.part1.vop" /dev/null >log.txt 2>&1
  status=$?
  if [ $status -eq 0 ] && [ "$(grep -c 'The next volume is required' log.txt)" = 2 ] &&
     diff <(tree_digest vsrc) <(tree_digest out/vsrc) >/dev/null; then
    pass "volumes: a name typed at the prompt is tried, a wrong one asked again"
  else
    fail "volumes: a name typed at the prompt" "status $status: $(tail -3 log.txt)"
  fi
  rm -rf out
  printf '.\n' | script -qec "'$bin/vop' x -o out vols/arc.part1.vop" /dev/null >log.txt 2>&1
  status=$?
  if [ $status -ne 0 ] && grep -q 'The required volume is absent' log.txt && volume_outputs_whole; then
    pass "volumes: the prompt cancelled with ."
  else
    fail "volumes: the prompt cancelled with ." "status $status: $(tail -3 log.txt)"
  fi
  rm -rf vols out moved.vop
fi

# --- the fault cases again, each decoded piece waiting for the file writer ------------------
# Extraction writes its files on a second thread; a one-piece queue of 7 bytes keeps that
# writer always behind, so a damaged entry, a break, a full disk or a missing volume meets
# writes still to be done. What is shown and left must be the same. The installers' cases run
# again too (their own PASS/FAIL lines).
if [ "$mode" = native ]; then
  export KELVOX_EXTRACT_THREADS=2 KELVOX_EXTRACT_PIECE=7
  queue_note=" (one-piece writer queue)"
  damaged_entry_case
  signal_cases
  full_disk_cases
  volume_fault_cases
  if [ "${KELVOX_NATIVE_TREE:-native}" = native ]; then
    "$root/tests/e2e/installer.sh" "$mode" "$build" || failed=$((failed + 1))
  fi
  unset KELVOX_EXTRACT_THREADS KELVOX_EXTRACT_PIECE queue_note
fi

# --- vop a on real trees (their own PASS/FAIL lines) ---------------------------------------
"$root/tests/e2e/real_trees.sh" "$mode" "$build" || failed=$((failed + 1))

# --- convenience options of vop and the console installer (their own PASS/FAIL lines) -------
"$root/tests/e2e/vop_options.sh" "$mode" "$build" || failed=$((failed + 1))

# --- installers with an install script (their own PASS/FAIL lines) ------------------------
# They run the product's programs (an instrumented stub is too large to find its archive).
if [ "${KELVOX_NATIVE_TREE:-native}" = native ]; then
  "$root/tests/e2e/installer.sh" "$mode" "$build" || failed=$((failed + 1))
fi

# --- make install, and the README's examples and options (their own PASS/FAIL lines) --------
if [ "$mode" = native ] && [ "${KELVOX_NATIVE_TREE:-native}" = native ]; then
  "$root/tests/e2e/install.sh" "$build" || failed=$((failed + 1))
  "$root/tests/e2e/readme.sh" "$build" || failed=$((failed + 1))
fi

# --- the Windows installer's dialogs (their own PASS/FAIL lines) -----------------------------
if [ "$mode" = wine ]; then
  "$root/tests/e2e/gui.sh" "$build" || failed=$((failed + 1))
  # Branded installers, read back through the system's functions (their own PASS/FAIL lines).
  "$root/tests/e2e/branding.sh" "$build" || failed=$((failed + 1))
fi

summary e2e
