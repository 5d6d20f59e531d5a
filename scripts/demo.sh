#!/usr/bin/env bash
# Packs the example folder into a self-extracting installer with the archiver, its script
# (example/comment.txt) as the archive comment, runs the installer in a fresh folder (the script
# sends the files to installed/ and runs example/setup.sh afterwards) and compares what it
# extracted with the original.
# Usage: demo.sh BIN_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "$1" && pwd)
out=$(pwd)/build/demo
rm -rf "$out" && mkdir -p "$out"

echo "== packing example/ into $out/example-installer, with example/comment.txt as its script"
"$bin/vop" a --sfx "$bin/kelvox-sfx" --comment example/comment.txt "$out/example-installer" example
"$bin/vop" l "$out/example-installer"

echo "== running the installer in $out"
# No terminal: the destination is the script's, without a question.
(cd "$out" && "$out/example-installer" </dev/null) | tee "$out/installer.log"
grep -q "example setup: running" "$out/installer.log" || { echo "demo: setup.sh did not run" >&2; exit 1; }

echo "== comparing"
if diff -r example "$out/installed/example" && [ -x "$out/installed/example/setup.sh" ]; then
  echo "demo: the installer extracted an identical copy of example/ (setup.sh still executable)"
  echo "      and ran its setup script"
else
  echo "demo: the extracted copy differs" >&2
  exit 1
fi
