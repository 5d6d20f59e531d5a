# Shared by the end-to-end scripts (sourced): the case lines and their counts, data made from a
# seed, and the steps that let the signal cases act at a known point of a run.

passed=0
failed=0
skipped=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
# A case that cannot run here; counted, so that a run that tests less says so.
skip() { echo "SKIP $1: $2"; skipped=$((skipped + 1)); }
# The last line of a script: "NAME: N passed, N failed, N skipped"; fails when a case failed.
summary() {
  echo "$1: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}

# start_xvfb FIRST LAST: a virtual X display of the script's own on the first free number from
# FIRST to LAST (scripts running side by side use ranges of their own). Sets DISPLAY and
# xvfb_pid (empty when none could be started; the call then fails).
xvfb_pid=
start_xvfb() {
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    xvfb_pid=
  done
  return 1
}

# COUNT pseudo-random bytes on standard output, the same bytes for the same SEED on every run.
seeded_bytes() {
  python3 -c 'import random, sys
sys.stdout.buffer.write(random.Random(int(sys.argv[1])).randbytes(int(sys.argv[2])))' "$1" "$2"
}

# The state letter of a process (R, S, T, Z, ...), empty once it is gone.
process_state() {
  local _pid _comm state
  read -r _pid _comm state _ <"/proc/$1/stat" 2>/dev/null || return 0
  echo "$state"
}
# Whether a process still runs (a zombie has ended: it only waits for its parent).
process_alive() {
  local state
  state=$(process_state "$1")
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# Whether process PID catches SIGNAL: its handler is installed (the signal's bit in SigCgt of
# /proc/PID/status).
catches_signal() {
  local number mask
  number=$(kill -l "$2")
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] && (( (16#$mask >> (number - 1)) & 1 ))
}

# Waits until process PID catches SIGNAL, polling while it runs; for a process that then blocks.
# Fails when the process ends first, or after about a minute (a hang guard only).
wait_for_handler() {
  for _ in $(seq 6000); do
    process_alive "$1" || return 1
    catches_signal "$1" "$2" && return 0
    sleep 0.01
  done
  return 1
}

# Waits until process PID sleeps in the kernel at WAIT (its /proc/PID/wchan), e.g.
# wait_for_partner: opening a pipe that has no other end yet.
wait_for_wchan() {
  local pid=$1 want=$2 got
  for _ in $(seq 6000); do
    process_alive "$pid" || return 1
    got=$(cat "/proc/$pid/wchan" 2>/dev/null)
    [ "$got" = "$want" ] && return 0
    sleep 0.01
  done
  return 1
}

# Stops process PID and waits until it has stopped.
stop_process() {
  kill -STOP "$1" 2>/dev/null || return 1
  while process_alive "$1" && [ "$(process_state "$1")" != T ]; do :; done
  process_alive "$1"
}

# Lets process PID run in short slices (about a millisecond of its time each), stopped between
# them, until COMMAND... succeeds; the process is left stopped, so what COMMAND saw stays as it
# was, however slowly this shell gets its turn. Fails when the process ends first. Called at
# once after starting a process, it stops it before it can get far.
run_stopped_until() {
  local pid=$1; shift
  stop_process "$pid" || return 1
  until "$@"; do
    kill -CONT "$pid" 2>/dev/null
    sleep 0.001
    stop_process "$pid" || return 1
  done
}
