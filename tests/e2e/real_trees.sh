#!/usr/bin/env bash
# End-to-end tests of `vop a` on real trees: special files, unreadable files, files that change
# while they are read, links and their cycles, signals, POSIX modes, and the names in messages.
# Prints "PASS name" / "FAIL name: why" per case and a last line "real trees: N passed, N failed,
# N skipped". Usage: real_trees.sh native|wine BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-trees.XXXXXX")
chmod 755 "$work"
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
# KELVOX_NATIVE_TREE=asan: the instrumented programs.
native=$build/${KELVOX_NATIVE_TREE:-native}/bin/vop
. "$root/tests/e2e/lib.sh"

if [ "$mode" = wine ]; then
  # An archive made on POSIX, extracted by the Windows program: entries become plain files and
  # folders; a mode without write permission does not make the file read-only there.
  tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL Wine cannot start"; exit 1; }
  mkdir -p m/d && printf 'x' > m/ro.txt && chmod 444 m/ro.txt && chmod 700 m/d
  "$native" a -q --method store m.vop m >/dev/null 2>&1
  "$root/scripts/wine.sh" "$build" "$build/$tree/bin/vop.exe" x -o out m.vop >log.txt 2>&1
  status=$?
  if [ $status -eq 0 ] && [ -w out/m/ro.txt ] && [ -d out/m/d ]; then
    pass "POSIX modes extracted under Windows become plain attributes"
  else
    fail "POSIX modes extracted under Windows" "status $status, $(ls -l out/m 2>&1 | tr '\n' ' ')"
  fi
  summary "real trees"
  exit
fi

vop() { "$native" "$@"; }

# --- modes come back, without setuid ----------------------------------------------------------
mkdir -p modes/private && printf '#!/bin/sh\necho hi\n' > modes/run.sh && printf 'a' > modes/plain.txt
printf 's' > modes/secret.txt && printf 'u' > modes/setuid
chmod 755 modes/run.sh; chmod 644 modes/plain.txt; chmod 600 modes/secret.txt
chmod 4755 modes/setuid; chmod 700 modes/private
(umask 022; vop a -q modes.vop modes >/dev/null 2>&1 && vop x -o mout modes.vop >/dev/null 2>&1)
got=$(cd mout/modes && stat -c '%n %a' run.sh plain.txt secret.txt setuid private | tr '\n' ' ')
want="run.sh 755 plain.txt 644 secret.txt 600 setuid 755 private 700 "
if [ "$got" = "$want" ]; then pass "modes 755, 644, 600, 4755 (as 755) and a 700 folder come back"
else fail "modes come back" "got '$got'"; fi
# Read from a file: grep -q leaving early would break the pipe under vop (pipefail).
vop l modes.vop >listing.txt 2>&1
if grep -q -- '-rwxr-xr-x .* modes/run.sh' listing.txt; then pass "vop l shows POSIX modes"
else fail "vop l shows POSIX modes" "$(grep run.sh listing.txt)"; fi
(umask 077; rm -rf mout; vop x -o mout modes.vop >/dev/null 2>&1)
got=$(stat -c '%a' mout/modes/run.sh mout/modes/plain.txt | tr '\n' ' ')
if [ "$got" = "700 600 " ]; then pass "the umask applies (077)"; else fail "umask 077" "got '$got'"; fi

# --- special files are skipped, never opened ------------------------------------------------
mkdir -p special && printf 'kept' > special/file.txt && mkfifo special/pipe
python3 -c "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])" special/sock
timeout -k 1 20 "$native" a -q special.vop special >log.txt 2>&1
status=$?
listing=$(vop l special.vop 2>&1)
if [ $status -eq 1 ] && grep -q "skipping special/pipe" log.txt && grep -q "skipping special/sock" log.txt &&
   echo "$listing" | grep -q "file.txt" && ! echo "$listing" | grep -q "pipe"; then
  pass "a pipe and a socket are skipped with a line each, exit 1"
else
  fail "special files skipped" "status $status: $(cat log.txt | tr '\n' ' ')"
fi
rm -f strict.vop
timeout -k 1 20 "$native" a -q --strict strict.vop special >log.txt 2>&1
status=$?
if [ $status -ne 0 ] && [ $status -ne 1 ] && [ ! -e strict.vop ]; then pass "--strict fails on a skipped item and writes nothing"
else fail "--strict" "status $status, archive: $(ls strict.vop 2>&1)"; fi

# --- a name holding '\' is not a path: never another file read in its place -------------------
mkdir -p up/down/tree && printf 'the secret two folders up' > up/secret.txt
printf 'its own bytes' > 'up/down/tree/..\..\secret.txt' && printf 'kept' > up/down/tree/plain.txt
for strict in "" --strict; do
  name="a name holding a backslash is skipped${strict:+ (--strict fails)}"
  rm -rf bs.vop bsout
  timeout -k 1 20 "$native" a -q --no-follow $strict bs.vop up/down/tree >log.txt 2>&1
  status=$?
  if [ -n "$strict" ]; then
    if [ $status -ne 0 ] && [ $status -ne 1 ] && [ ! -e bs.vop ]; then pass "$name"
    else fail "$name" "status $status, archive: $(ls bs.vop 2>&1)"; fi
    continue
  fi
  vop x -o bsout bs.vop >/dev/null 2>&1
  if [ $status -eq 1 ] && grep -qF 'skipping "..\..\secret.txt" in up/down/tree' log.txt &&
     [ "$(cat bsout/tree/plain.txt)" = kept ] && ! grep -rq 'secret two folders up' bsout; then
    pass "$name"
  else
    fail "$name" "status $status: $(cat log.txt | tr '\n' ' ') $(find bsout -type f | tr '\n' ' ')"
  fi
done

# --- unreadable files and folders -----------------------------------------------------------
mkdir -p locked/closed && printf 'open' > locked/open.txt && printf 'no' > locked/secret.txt
printf 'in' > locked/closed/inner.txt && chmod 000 locked/secret.txt locked/closed
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  cp "$native" "$work/vop-copy" && chmod 755 "$work/vop-copy"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups "$work/vop-copy")
  chmod 777 "$work"
else
  as_user=("$native")
fi
"${as_user[@]}" a -q unreadable.vop locked >log.txt 2>&1
status=$?
vop l unreadable.vop >listing.txt 2>&1
if [ $status -eq 1 ] && grep -q "cannot read locked/secret.txt" log.txt &&
   grep -q "cannot read the folder locked/closed" log.txt && grep -q open.txt listing.txt; then
  pass "unreadable file and folder: a line each, the rest archived, exit 1"
else
  fail "unreadable items" "status $status: $(cat log.txt | tr '\n' ' ')"
fi
"${as_user[@]}" a -q --strict unreadable-strict.vop locked >log.txt 2>&1
status=$?
if [ $status -ne 0 ] && [ $status -ne 1 ] && [ ! -e unreadable-strict.vop ]; then pass "--strict fails on an unreadable file"
else fail "--strict on an unreadable file" "status $status"; fi
chmod 755 locked/closed; chmod 644 locked/secret.txt; chmod 755 "$work"

# --- a file that grows while it is read -----------------------------------------------------
mkdir -p growing && head -c 300000000 /dev/zero > growing/log.bin
( while :; do printf 'more' >> growing/log.bin; done ) &
writer=$!
vop a -q --method lz --level 1 growing.vop growing >log.txt 2>&1
status=$?
kill $writer 2>/dev/null; wait $writer 2>/dev/null
if [ $status -eq 1 ] && grep -q "changed while it was read" log.txt && vop t growing.vop >/dev/null 2>&1; then
  pass "a file growing while it is read: warning, exit 1, the archive tests OK"
else
  fail "a growing file" "status $status: $(cat log.txt | tr '\n' ' '); test: $(vop t growing.vop 2>&1 | tail -1)"
fi
rm -rf growing growing.vop

# --- links: followed by default, skipped with --no-follow, cycles never walked ----------------
mkdir -p links/real && printf 'target' > links/real/t.txt
ln -s real/t.txt links/file-link; ln -s .. links/real/loop; ln -s nowhere links/dangling
timeout -k 1 20 "$native" a -q linked.vop links >log.txt 2>&1
status=$?
listing=$(vop l linked.vop 2>&1)
if [ $status -eq 1 ] && echo "$listing" | grep -q "links/file-link" && grep -q "a link back to a folder" log.txt &&
   grep -q "links/dangling: a link that leads nowhere" log.txt; then
  pass "links: a file link stored as its file, a cycle and a dangling link skipped"
else
  fail "links followed" "status $status: $(cat log.txt | tr '\n' ' ')"
fi
timeout -k 1 20 "$native" a -q --no-follow nofollow.vop links >log.txt 2>&1
if grep -q "skipping the link links/file-link" log.txt && ! vop l nofollow.vop | grep -q file-link; then
  pass "--no-follow skips links with a line each"
else
  fail "--no-follow" "$(cat log.txt | tr '\n' ' ')"
fi

# --- the archive inside a folder being stored is not stored ----------------------------------
mkdir -p self && printf 'x' > self/a.txt
vop a -q self/self.vop self >/dev/null 2>&1
vop a -q self/self.vop self >log.txt 2>&1
status=$?
if [ $status -eq 0 ] && ! vop l self/self.vop | grep -q "  self/self.vop$"; then pass "the archive does not store itself"
else fail "the archive does not store itself" "status $status"; fi

# --- signals end vop a promptly, leaving no archive -----------------------------------------
# Blocked: the signal comes once the handler is installed and the open of the comment's pipe
# waits for a writer (the kernel's wait_for_partner).
mkfifo comment.fifo
"$native" a -q --comment comment.fifo blocked.vop self >log.txt 2>&1 </dev/null &
pid=$!
name="SIGTERM while vop a blocks: exit 255, no archive"
if ! wait_for_handler $pid TERM || ! wait_for_wchan $pid wait_for_partner; then
  kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null
  fail "$name" "never blocked with its handler installed (state $(process_state $pid))"
else
  kill -TERM $pid 2>/dev/null
  for _ in $(seq 100); do process_alive $pid || break; sleep 0.05; done
  if process_alive $pid; then
    kill -KILL $pid; wait $pid 2>/dev/null; fail "$name" "still running 5 s after the signal"
  else
    wait $pid; status=$?
    if [ $status -eq 255 ] && [ ! -e blocked.vop ]; then pass "$name"
    else fail "$name" "status $status"; fi
  fi
fi
# Writing: run in short slices until the handler is installed and the archive has its first
# bytes, checked to be partial (the input does not pack), then signalled.
name="SIGTERM while vop a writes: exit 255, no half-written archive"
sig_size=$((24 << 20))
mkdir -p bigin && seeded_bytes 5 $sig_size > bigin/noise.bin
"$native" a -q --method lz --level 1 writing.vop bigin >log.txt 2>&1 </dev/null &
pid=$!
why=""
if ! run_stopped_until $pid catches_signal $pid TERM; then why="ended without a handler for SIGTERM"
elif ! run_stopped_until $pid test -s writing.vop; then why="ended before writing the archive"
else
  written=$(stat -c %s writing.vop)
  [ "$written" -lt $sig_size ] || why="the archive was whole ($written bytes) when the signal came"
fi
kill -TERM $pid 2>/dev/null
kill -CONT $pid 2>/dev/null
wait $pid
status=$?
if [ -n "$why" ]; then fail "$name" "$why"
elif [ $status -eq 255 ] && [ ! -e writing.vop ]; then pass "$name"
else fail "$name" "status $status, archive: $(ls -l writing.vop 2>&1)"; fi
rm -rf bigin
summary "real trees"
