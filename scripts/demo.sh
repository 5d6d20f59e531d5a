#!/usr/bin/env bash
# Packs the example folder into a self-extracting installer with the archiver, its script
# (example/comment.txt) as the archive comment, runs the installer in a fresh folder (the script
# sends the files to installed/ and runs example/setup.sh afterwards) and compares what it
# extracted with the original. Builds only the two programs it runs; the build's lines and the
# installer's own output go to logs in build/demo.
# Usage: demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$(pwd)/build/demo
rm -rf "$out" && mkdir -p "$out"
jobs=$(nproc 2>/dev/null || echo 2)

say() { echo "demo: $*"; }
fail() { echo "demo: $*" >&2; exit 1; }

say "building vop and kelvox-sfx in $build/native (log: build/demo/build.log)"
{
  cmake -S . -B "$build/native" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build/native" -j "$jobs" --target vop kelvox-sfx
} >"$out/build.log" 2>&1 || { tail -20 "$out/build.log" >&2; fail "the build failed"; }
bin=$(cd "$build/native/bin" && pwd)

"$bin/vop" a -q --sfx "$bin/kelvox-sfx" --comment example/comment.txt \
  "$out/example-installer" example
files=$(find example -type f | wc -l)
input=$(find example -type f -printf '%s\n' | awk '{s += $1} END {print s}')
stub=$(stat -c %s "$bin/kelvox-sfx")
total=$(stat -c %s "$out/example-installer")
say "packed example/ ($files files, $input bytes) into build/demo/example-installer:"
say "  $((total - stub)) bytes of archive ($((100 * (total - stub) / input)) % of the input)" \
    "after the $stub-byte installer program"

say "running the installer in build/demo (its script installs into build/demo/installed)"
# No terminal: the destination is the script's, without a question.
(cd "$out" && "$out/example-installer" </dev/null >"$out/installer.log" 2>&1) ||
  { cat "$out/installer.log" >&2; fail "the installer failed"; }
grep "example setup:" "$out/installer.log" | sed 's/^/  /' ||
  fail "setup.sh did not run (see build/demo/installer.log)"

if diff -r example "$out/installed/example" >"$out/diff.log" && \
   [ -x "$out/installed/example/setup.sh" ]; then
  say "the installed copy is identical to example/ (setup.sh still executable)"
else
  cat "$out/diff.log" >&2
  fail "the installed copy differs from example/"
fi
