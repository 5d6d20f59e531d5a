#!/usr/bin/env bash
# Runs the native tests with ctest, the same tests and programs built with AddressSanitizer and
# UBSan (build/asan) together with the fuzz targets' seed corpora, and the Windows test program
# under Wine, then prints one line "N passed, N failed, N skipped" for all runs together. Exits
# non-zero when anything failed.
# "tsan" (not part of "all"; make check-full) runs the threaded packer under ThreadSanitizer.
# Usage: run-tests.sh [native|asan|wine|all|tsan]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
what=${1:-all}
passed=0
failed=0
skipped=0
log=$(mktemp)
trap 'rm -rf "$log" "${reports:-}"' EXIT

# Adds the PASS, FAIL and SKIP lines of the log to the totals.
count_lines() {
  local p f s
  p=$(grep -c '^PASS ' "$log")
  f=$(grep -c '^FAIL ' "$log")
  s=$(grep -c '^SKIP ' "$log")
  if [ "$p" -eq 0 ]; then f=$((f + 1)); fi   # nothing ran: count it as a failure
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
}

# The unit tests of a native tree; adds ctest's counts to the totals.
run_ctest() {
  (cd "$1" && ctest -j "$(nproc)" --output-on-failure --timeout 600) | tee "$log"
  local total nfail nskip
  total=$(grep -oE 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
  nfail=$(grep -oE '[0-9]+ tests failed out of' "$log" | grep -oE '^[0-9]+' | tail -1)
  # GTEST_SKIP: ctest counts these as passed and names each "(Skipped)" under "did not run".
  nskip=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log")
  total=${total:-0}; nfail=${nfail:-0}
  if [ "$total" = 0 ]; then nfail=1; fi   # ctest did not run: count it as a failure
  passed=$((passed + total - nfail - nskip))
  failed=$((failed + nfail))
  skipped=$((skipped + nskip))
}

# End-to-end runs of the programs; adds their counts to the totals. Usage: run_e2e MODE [LABEL]
run_e2e() {
  echo "== end-to-end tests (${2:-$1})"
  { tests/e2e/run.sh "$1" "$BUILD"; tests/vop_list_check.sh "$BUILD" "$1"
    if [ "$1" = native ]; then tests/e2e/reference_archives.sh "$BUILD"; fi; } | tee "$log"
  count_lines
}

if [ "$what" = all ] || [ "$what" = native ]; then
  echo "== native tests (ctest)"
  run_ctest "$BUILD/native"
  run_e2e native
fi

# Every sanitizer report of this stage leaves a file, and each such file counts as a failure
# too: a report from a program that a check expects to fail would otherwise be missed. UBSan
# (beside ASan) prints its reports on stderr whatever its log_path, so it aborts instead and
# ASan writes the abort's report, with the stack, to the file.
if [ "$what" = all ] || [ "$what" = asan ]; then
  stage_start=$SECONDS
  reports=$(mktemp -d)
  export ASAN_OPTIONS="log_path=$reports/report:detect_leaks=1:handle_abort=1"
  export UBSAN_OPTIONS="log_path=$reports/report:print_stacktrace=1:halt_on_error=1:abort_on_error=1"
  echo "== sanitizer tests (AddressSanitizer and UBSan, $BUILD/asan; ctest)"
  run_ctest "$BUILD/asan"
  KELVOX_NATIVE_TREE=asan KELVOX_SKIP_STUB_SIZE=1 run_e2e native "native, sanitizers"
  echo "== fuzz targets: seed corpora replayed under the sanitizers"
  fuzz/replay.sh "$BUILD/asan/bin" | tee "$log"
  count_lines
  for report in "$reports"/*; do
    [ -e "$report" ] || continue
    echo "FAIL sanitizer report $(basename "$report"):"
    sed 's/^/    /' "$report" | head -n 80
    failed=$((failed + 1))
  done
  rm -rf "$reports"
  unset ASAN_OPTIONS UBSAN_OPTIONS
  echo "== sanitizer stage took $((SECONDS - stage_start)) s"
fi

# ThreadSanitizer ($BUILD/tsan): the packer's threaded tests, and vop a -j 4 round trips of a
# tree of many small and a few large files, checked by vop t and by comparing the extraction.
# Each report leaves a file and counts as a failure.
if [ "$what" = tsan ]; then
  stage_start=$SECONDS
  reports=$(mktemp -d)
  export TSAN_OPTIONS="log_path=$reports/report:halt_on_error=1:second_deadlock_stack=1"
  echo "== ThreadSanitizer ($BUILD/tsan): threaded packer and extraction writer tests"
  "$BUILD/tsan/bin/kelvox_tests" --gtest_filter='PackAhead*:EntryPacker*:*PieceQueue*:*OutputWriter*' 2>&1 |
    tee "$log"
  tp=$(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
  tf=$(grep -oE '^\[  FAILED  \] [0-9]+ test' "$log" | grep -oE '[0-9]+' | head -1)
  passed=$((passed + ${tp:-0}))
  failed=$((failed + ${tf:-0}))
  [ -z "$tp" ] && [ -z "$tf" ] && failed=$((failed + 1))   # did not run
  echo "== ThreadSanitizer: vop a -j 4 round trips"
  tests/e2e/threads.sh "$BUILD/tsan/bin/vop" | tee "$log"
  count_lines
  for report in "$reports"/*; do
    [ -e "$report" ] || continue
    echo "FAIL ThreadSanitizer report $(basename "$report"):"
    sed 's/^/    /' "$report" | head -n 80
    failed=$((failed + 1))
  done
  rm -rf "$reports"
  unset TSAN_OPTIONS
  echo "== ThreadSanitizer stage took $((SECONDS - stage_start)) s"
fi

# Windows tests that open windows need a display: without one, each run gets a private X server
# (xvfb-run) for its duration.
with_display() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a "$@"
  else
    "$@"
  fi
}

# Ends the Wine server of the Windows tree's prefix and waits for it. A run on a private
# display leaves a server whose desktop process lost that display; a later program that meets
# the server while it goes down loses its connection ("recvmsg: Connection reset by peer").
stop_wine_server() {
  local prefix=$BUILD/wineprefix server=/usr/lib/wine/wineserver32
  if [ "${KELVOX_WINE_TREE:-}" = win64 ]; then
    prefix=$BUILD/wineprefix64 server=/usr/lib/wine/wineserver64
  fi
  [ -x "$server" ] || server=wineserver
  [ -d "$prefix" ] || return 0
  WINEPREFIX=$(cd "$prefix" && pwd) "$server" -k >/dev/null 2>&1
  WINEPREFIX=$(cd "$prefix" && pwd) "$server" -w >/dev/null 2>&1
  return 0
}

# The Windows test program under Wine; adds GoogleTest's counts to the totals.
# Usage: run_wine_tests PROGRAM.exe [ARGS...]
run_wine_tests() {
  local out status wp wf ws
  out=$(with_display scripts/wine.sh "$BUILD" "$@" 2>&1)
  status=$?
  stop_wine_server
  # Wine's helper processes may lose the private display as it closes; that is not a failure.
  printf '%s\n' "$out" | grep -vE '^\[ (RUN|       OK) |^X connection to .* broken'
  wp=$(printf '%s\n' "$out" | grep -oE '^\[  PASSED  \] [0-9]+' | grep -oE '[0-9]+$' | tail -1)
  wf=$(printf '%s\n' "$out" | grep -oE '^\[  FAILED  \] [0-9]+ test' | grep -oE '[0-9]+' | head -1)
  ws=$(printf '%s\n' "$out" | grep -oE '^\[  SKIPPED \] [0-9]+ test' | grep -oE '[0-9]+' | head -1)
  wp=${wp:-0}; wf=${wf:-0}; ws=${ws:-0}
  if [ "$status" -ne 0 ] && [ "$wf" = 0 ]; then wf=1; fi  # crashed or did not start
  passed=$((passed + wp))
  failed=$((failed + wf))
  skipped=$((skipped + ws))
}

if [ "$what" = all ] || [ "$what" = wine ]; then
  echo "== Windows tests (Wine)"
  # Chosen once for the whole run; the e2e scripts read the same choice.
  if ! KELVOX_WINE_TREE=$(scripts/wine-tree.sh); then
    echo "Windows tests: Wine cannot start here, neither the 32-bit nor the 64-bit loader"
    failed=$((failed + 1))
  else
    export KELVOX_WINE_TREE
    if [ "$KELVOX_WINE_TREE" = win64 ]; then
      echo "Windows tests: 64-bit build under wine64; this kernel cannot run 32-bit programs"
    fi
    tests_exe="$BUILD/$KELVOX_WINE_TREE/bin/kelvox_tests.exe"
    run_wine_tests "$tests_exe"
    # The text panes once more with the browser control switched off (the run above has Wine's
    # control, which without its engine never yields a document).
    echo "== Windows tests (Wine), text panes without the browser control"
    KELVOX_WINE_DLL_OVERRIDES="ieframe,shdocvw=" run_wine_tests "$tests_exe" \
      --gtest_filter='HtmlView*'
    run_e2e wine
  fi
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
