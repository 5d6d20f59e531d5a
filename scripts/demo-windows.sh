#!/usr/bin/env bash
# The Windows half of `make demo`: packs example/ into a Windows installer (kelvox-sfx.exe with
# example/comment.txt as its script), runs it silently (-s) under Wine on a virtual display in
# BUILD_DIR/TREE/demo, and compares what it extracted with the original. The script's Setup
# program is a shell script, which Windows cannot start; the extraction is what is shown here.
# Usage: demo-windows.sh BUILD_DIR TREE     (TREE: win32, or win64 where 32-bit cannot run)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "$1" && pwd)
tree=$2
bin=$build/$tree/bin
# Inside the tree, so that scripts/wine.sh picks the loader that matches the build.
out=$build/$tree/demo
rm -rf "$out" && mkdir -p "$out"

echo "== packing example/ into $out/example-installer.exe (the Windows installer, $tree)"
scripts/wine.sh "$build" "$bin/vop.exe" a -q --sfx "$bin/kelvox-sfx.exe" \
  --comment example/comment.txt "$out/example-installer.exe" example
echo "== running it silently under Wine: example-installer.exe -s"
set +e
(cd "$out" && xvfb-run -a "$root/scripts/wine.sh" "$build" \
  "$out/example-installer.exe" -s)
status=$?
set -e
echo "== exit code $status"
if [ "$status" -eq 0 ] && diff -r example "$out/installed/example"; then
  echo "demo: the Windows installer extracted an identical copy of example/"
else
  echo "demo: the Windows installer failed (exit code $status) or its copy differs" >&2
  exit 1
fi
