#!/usr/bin/env bash
# Replays every seed corpus (fuzz/corpus/*) through every fuzz target built with the replay main
# (a tree configured with -DKELVOX_FUZZ=replay, such as build/asan): no random search, only the
# committed inputs. Each folder fuzz/corpus/NAME belongs to the target NAME_fuzzer, and every
# target also runs the other targets' seeds. Prints "PASS name" / "FAIL name" per target; on a
# failure the end of the target's output, whose last "Running:" line names the input.
# Usage: fuzz/replay.sh BIN_DIR     Exit status 1 when a target failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
corpora=("$root"/fuzz/corpus/*/)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
for corpus in "${corpora[@]}"; do
  name=$(basename "$corpus")
  target=$bin/${name}_fuzzer
  label="fuzz replay: ${name}_fuzzer on ${#corpora[@]} seed corpora"
  if [ ! -x "$target" ]; then
    echo "FAIL $label: $target was not built"
    failed=1
    continue
  fi
  if [ -z "$(ls -A "$corpus")" ]; then
    echo "FAIL $label: fuzz/corpus/$name is empty"
    failed=1
    continue
  fi
  if "$target" "${corpora[@]}" >"$log" 2>&1; then
    echo "PASS $label ($(grep -c '^Running: ' "$log") inputs)"
  else
    echo "FAIL $label: exit status $?"
    tail -n 40 "$log" | sed 's/^/    /'
    failed=1
  fi
done
exit $failed
