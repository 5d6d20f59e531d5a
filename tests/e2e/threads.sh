#!/usr/bin/env bash
# vop a -j 4 round trips for the ThreadSanitizer stage (scripts/run-tests.sh tsan): entries
# packed ahead on worker threads, plain, solid and in volumes; each archive is tested by vop t
# and extracted, every file written on the extraction's second thread through a small queue
# (KELVOX_EXTRACT_PIECE), and the tree compared. Prints "PASS name" / "FAIL name: why" per case and a
# last line "threads: N passed, N failed, N skipped". Usage: threads.sh VOP
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
vop=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvox-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"
cd "$work"

# Many small files (each a job of its own) and a few that take several pieces.
mkdir -p src/text src/noise
for i in $(seq 60); do
  seq "$i" $((i * 700)) > "src/text/t$i.txt"
done
for i in 1 2 3; do seeded_bytes "$i" $((i * 400000)) > "src/noise/n$i.bin"; done
cat src/text/t5*.txt > src/mixed.txt

for opts in "--method lz --level 3" "--method lz --level 5" "--method ppm" "--method auto --solid" \
            "--method lz --level 2 --volume 300k"; do
  name="vop a -j 4 $opts"
  rm -rf out arc*
  # shellcheck disable=SC2086
  if ! "$vop" a -q -j 4 $opts arc.vop src >log.txt 2>&1; then
    fail "$name" "vop a: $(tail -3 log.txt)"; continue
  fi
  first=arc.vop
  [ -e arc.part1.vop ] && first=arc.part1.vop
  if ! "$vop" t "$first" >log.txt 2>&1; then fail "$name" "vop t: $(tail -3 log.txt)"; continue; fi
  if KELVOX_EXTRACT_THREADS=2 KELVOX_EXTRACT_PIECE=4096 "$vop" x -o out "$first" >log.txt 2>&1 &&
     diff -r src out/src >diff.txt; then pass "$name"
  else fail "$name" "extraction: $(tail -3 log.txt) $(head -3 diff.txt)"; fi
done
summary threads
