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
trap 'umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT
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

# --- no password left in memory at exit ------------------------------------------------------
# The process is stopped at its exit call under gdb and its memory dumped; the password must
# appear in it neither as bytes nor as UTF-16.
if [ "$mode" = native ] && [ -f pw.txt ]; then
  for run in "right pw.txt" "wrong bad.txt"; do
    set -- $run
    password=$(head -1 "$2")
    rm -rf out core.dump
    if ! command -v gdb >/dev/null; then echo "SKIP password wiped at exit ($1): no gdb"; break; fi
    gdb -q -batch -ex 'catch syscall exit_group' -ex run -ex "gcore $work/core.dump" \
      --args "$bin/vop" x -y --password-file "$2" -o out enc.vop >/dev/null 2>&1 </dev/null
    if [ ! -s core.dump ]; then echo "SKIP password wiped at exit ($1): gdb made no dump"; continue; fi
    copies=$(( $(grep -c -a -F -- "$password" core.dump) + $(strings -el core.dump | grep -c -F -- "$password") ))
    if [ "$copies" -eq 0 ]; then pass "password wiped at exit ($1 password)"
    else fail "password wiped at exit ($1 password)" "$copies copies in the memory dump"; fi
  done
  rm -f core.dump
fi

# --- a signal ends extraction promptly, without a partial file -------------------------------
if [ "$mode" = native ]; then
  # Large enough that writing it takes far longer than the time from its creation to the signal.
  rm -rf big sigout && mkdir big && head -c 1000000000 /dev/zero > big/zeros.bin
  vop a --method lz --level 1 big.vop big >/dev/null 2>&1
  rm -rf big
  for signal in TERM INT HUP; do
    rm -rf sigout
    "$bin/vop" x -o sigout big.vop >log.txt 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 500); do [ -e sigout/big/zeros.bin ] && break; sleep 0.01; done
    kill -s $signal $pid 2>/dev/null
    wait $pid
    status=$?
    if [ $status -eq 255 ] && [ ! -e sigout/big/zeros.bin ]; then pass "SIG$signal ends vop x mid-file: exit 255, no partial file"
    else fail "SIG$signal ends vop x mid-file" "status $status, left: $(ls sigout/big 2>/dev/null)"; fi
  done
  rm -rf sigout big.vop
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

# --- entries larger than 4 GiB: the 64-bit size fields ---------------------------------------
# The input is sparse, so it is quick to make and small on disk; its few bytes of data lie at the
# start, across the 4 GiB mark and at the end. `vop l` shows both sizes whole only when the high
# size fields are right; `vop x` and cmp check every byte.
large_size=$(( (1 << 32) + (1 << 20) + 123 ))
# cmp reads in small pieces and takes several times as long on files this size.
same_file() {
  python3 - "$1" "$2" <<'PY'
import sys
with open(sys.argv[1], 'rb') as a, open(sys.argv[2], 'rb') as b:
    while True:
        x, y = a.read(8 << 20), b.read(8 << 20)
        if x != y:
            sys.exit(1)
        if not x:
            break
PY
}
large_cases=("--method store" "--method lz --level 1" "--method lz --level 1 --solid")
if [ "$mode" = wine ] && [ -z "${KELVOX_E2E_LARGE:-}" ]; then
  echo "SKIP larger than 4 GiB under Wine, store and solid: about a minute each there (Wine" \
       "writes the 4 GiB out in full); LZ level 1 runs, natively all three (KELVOX_E2E_LARGE=1" \
       "runs them all here too)"
  large_cases=("--method lz --level 1")
fi
if [ ${#large_cases[@]} -gt 0 ]; then
  rm -rf big && mkdir big
  printf 'before the large file\n' > big/first.txt
  truncate -s "$large_size" big/huge.bin
  printf 'start of the large file\n' | dd of=big/huge.bin conv=notrunc status=none
  head -c 4096 /dev/urandom | dd of=big/huge.bin bs=2048 seek=$(( (1 << 32) / 2048 - 1 )) conv=notrunc status=none
  printf 'end' | dd of=big/huge.bin bs=1 seek=$(( large_size - 3 )) conv=notrunc status=none
  printf 'after the large file\n' > big/small.txt
fi
for opts in "${large_cases[@]}"; do
  name="larger than 4 GiB, $opts"
  rm -rf out big.vop
  # shellcheck disable=SC2086
  if ! vop a -q $opts big.vop big/first.txt big/huge.bin big/small.txt >log.txt 2>&1; then
    fail "$name" "vop a failed: $(tail -3 log.txt)"; continue
  fi
  vop l big.vop >list.txt 2>&1
  sizes=$(awk '/huge\.bin/ { print $1, $2, $3 }' list.txt)
  case "$opts" in
    *store*) want="$large_size $large_size stored" ;;
    *) want="$large_size" ;;
  esac
  if [ "${sizes#"$want"}" = "$sizes" ]; then
    fail "$name" "vop l shows '$sizes' for huge.bin, expected '$want'"; rm -f big.vop; continue
  fi
  if vop x -o out big.vop >log.txt 2>&1 && same_file big/huge.bin out/huge.bin &&
     cmp -s big/first.txt out/first.txt && cmp -s big/small.txt out/small.txt; then
    pass "$name"
  else
    fail "$name" "round trip: $(tail -3 log.txt)"
  fi
  rm -rf out big.vop
done
rm -rf big

# --- an output that cannot take the archive -----------------------------------------------------
# A full disk: a small file system where one can be mounted (as root, as in CI); elsewhere a
# file-size limit makes the writes fail the same way (natively only: under Wine the limit would
# hit Wine's own files).
mkdir -p full
if mount -t tmpfs -o size=1m kelvox-full full 2>/dev/null; then
  vop a --method store full/arc.vop src >log.txt 2>&1
  status=$?
  how="on a full 1 MiB file system"
elif [ "$mode" = native ]; then
  (trap '' XFSZ; ulimit -f 1024; exec "$bin/vop" a --method store full/arc.vop src) >log.txt 2>&1
  status=$?
  how="past a 1 MiB file-size limit"
else
  status=skip
fi
if [ "$status" = skip ]; then
  echo "SKIP full disk under Wine: no file system of our own can be mounted here"
elif [ "$status" -eq 5 ] && grep -q 'Write error' log.txt && [ ! -e full/arc.vop ]; then
  pass "full disk $how: exit code 5, message, no half-written archive"
else
  fail "full disk $how" "status $status, left: $(ls full), log: $(tail -2 log.txt | tr '\n' ' ')"
fi
umount full 2>/dev/null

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

# --- vop a on real trees (their own PASS/FAIL lines) ---------------------------------------
"$root/tests/e2e/real_trees.sh" "$mode" "$build" || failed=$((failed + 1))

# --- installers with an install script (their own PASS/FAIL lines) ------------------------
"$root/tests/e2e/installer.sh" "$mode" "$build" || failed=$((failed + 1))

echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
