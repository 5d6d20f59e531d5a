#!/usr/bin/env bash
# Lists writer-made archives holding every structure with the vop program itself, natively and
# (when the Windows tree is built) vop.exe under Wine. The samples come from the listing test.
# Usage: tests/vop_list_check.sh [BUILD_DIR] [native|wine]   (default: build, both)
# KELVOX_NATIVE_TREE=asan takes the native programs from BUILD_DIR/asan/bin instead.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-vop-l.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

check() {  # label, expected exit code, output file, expected lines...
  local label=$1 want=$2 got=$3 out=$4; shift 4
  if [ "$got" -ne "$want" ]; then echo "FAIL $label: exit code $got, expected $want"; failed=1; return; fi
  for line in "$@"; do
    if ! grep -qF -- "$line" "$out"; then echo "FAIL $label: missing '$line'"; failed=1; return; fi
  done
  echo "PASS $label"
}

run_mode() {  # native|wine
  local mode=$1 tests vop samples=$work/$1 label=$1
  mkdir -p "$samples"
  if [ "$mode" = wine ]; then
    local tree
    tree=${KELVOX_WINE_TREE:-$("$root/scripts/wine-tree.sh")} || { echo "FAIL $mode: Wine cannot start"; failed=1; return; }
    tests() { "$root/scripts/wine.sh" "$build" "$build/$tree/bin/kelvox_tests.exe" "$@"; }
    vop() { "$root/scripts/wine.sh" "$build" "$build/$tree/bin/vop.exe" "$@"; }
  else
    local tree=${KELVOX_NATIVE_TREE:-native}
    [ "$tree" = native ] || label="native ($tree)"
    tests() { "$build/$tree/bin/kelvox_tests" "$@"; }
    vop() { "$build/$tree/bin/vop" "$@"; }
  fi
  KELVOX_SAMPLE_DIR=$samples tests --gtest_filter='ArchiveListing.EveryStructure*' >/dev/null 2>&1
  # Names are shown with the separator of the system the program runs on.
  local readme="docs\\readme.txt"
  [ "$mode" = native ] && readme="docs/readme.txt"
  local common=("<CMT 8-bit>" "<CMT utf-16>" "<ACL>" "<STM :Zone.Identifier>" "<RR>" "<AV>"
                "dir  docs" "$readme" "encrypted,solid,salt  secret.dat"
                "split-after  split.bin" "    4886718345              2 normal "
                "2025-04-12 12:00:01.1193046" "Block of type 0x79" "End of archive: flags 0x000A"
                "6 files, 1 folders")
  vop l "$samples/every.vop" >"$samples/out1" 2>&1; check "$label: vop l plain archive" 0 $? "$samples/out1" \
    "Offset 0, main flags 0x0218: solid, new volume naming, comment, crypt version 36" "${common[@]}"
  vop l "$samples/every-sfx.exe" >"$samples/out2" 2>&1; check "$label: vop l self-extractor" 0 $? "$samples/out2" \
    "Offset 70000, main flags 0x0218: self-extracting" "${common[@]}"
  vop l "$samples/damaged.vop" >"$samples/out3" 2>&1; check "$label: vop l damaged header" 1 $? "$samples/out3" \
    'The file "' '- ???" header is corrupt' "secret.dat"
  vop l "$samples/missing.vop" >"$samples/out4" 2>&1; check "$label: vop l missing file" 6 $? "$samples/out4" "Cannot open"
  vop l "$samples/out1" >"$samples/out5" 2>&1; check "$label: vop l not an archive" 2 $? "$samples/out5" \
    "The archive is either in unknown format or damaged"
  printf 'pw\n' >"$samples/pw.txt"
  printf 'bad\n' >"$samples/bad.txt"
  vop l --password-file "$samples/pw.txt" "$samples/encrypted.vop" >"$samples/out8" 2>&1; check "$label: vop l encrypted headers" 0 $? "$samples/out8" \
    "encrypted headers" "hidden name.txt"
  vop l "$samples/encrypted.vop" >"$samples/out9" 2>&1; check "$label: vop l encrypted headers without password" 255 $? "$samples/out9"
  vop l --password-file "$samples/bad.txt" "$samples/encrypted.vop" >"$samples/out10" 2>&1; check "$label: vop l encrypted headers, wrong password" 3 $? "$samples/out10" \
    "wrong password"
  # --json: standard output holds one JSON array whatever ends the listing; messages go to
  # standard error.
  json_case() {  # label, expected exit code, expected number of objects, vop l arguments...
    local label=$1 want=$2 objects=$3; shift 3
    vop l --json "$@" >"$samples/json.out" 2>"$samples/json.err" </dev/null
    local got=$?
    if [ "$got" -ne "$want" ]; then echo "FAIL $label: exit code $got, expected $want"; failed=1; return; fi
    if ! python3 -c 'import json, sys
a = json.load(open(sys.argv[1]))
assert isinstance(a, list) and len(a) == int(sys.argv[2]), a' "$samples/json.out" "$objects" \
        >"$samples/json.py" 2>&1; then
      echo "FAIL $label: $(head -c 200 "$samples/json.out" | tr '\n' ' ') $(tail -1 "$samples/json.py")"
      failed=1; return
    fi
    echo "PASS $label"
  }
  json_case "$label: vop l --json encrypted headers" 0 1 --password-file "$samples/pw.txt" "$samples/encrypted.vop"
  json_case "$label: vop l --json encrypted headers without password" 255 0 "$samples/encrypted.vop"
  json_case "$label: vop l --json encrypted headers, wrong password" 3 0 --password-file "$samples/bad.txt" "$samples/encrypted.vop"
  json_case "$label: vop l --json a missing file, then an archive" 6 7 "$samples/missing.vop" "$samples/every.vop"
  json_case "$label: vop l --json not an archive, then a damaged header" 2 7 "$samples/out1" "$samples/damaged.vop"
  vop --help >"$samples/out6" 2>&1; check "$label: vop --help" 0 $? "$samples/out6" "Usage: vop COMMAND"
  vop l --help >"$samples/out7" 2>&1; check "$label: vop l --help" 0 $? "$samples/out7" "Usage: vop l"
}

case "${2:-both}" in
  native) run_mode native ;;
  wine) run_mode wine ;;
  *) run_mode native; { [ -x "$build/win32/bin/vop.exe" ] || [ -x "$build/win64/bin/vop.exe" ]; } && run_mode wine ;;
esac
exit $failed
