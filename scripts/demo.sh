#!/usr/bin/env bash
# Packs the example folder into a self-extracting installer with the archiver, runs the
# installer in a fresh folder and compares what it extracted with the original.
# Usage: demo.sh BIN_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "$1" && pwd)
out=$(pwd)/build/demo
rm -rf "$out" && mkdir -p "$out/installed"

echo "== packing example/ into $out/example-installer"
"$bin/vop" a --sfx "$bin/kelvox-sfx" --comment example/comment.txt "$out/example-installer" example
"$bin/vop" l "$out/example-installer"

echo "== running the installer in $out/installed"
(cd "$out/installed" && "$out/example-installer")

echo "== comparing"
if diff -r example "$out/installed/example"; then
  echo "demo: the installer extracted an identical copy of example/"
else
  echo "demo: the extracted copy differs" >&2
  exit 1
fi
