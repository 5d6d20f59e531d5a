#!/usr/bin/env bash
# The Windows half of `make demo` (after demo.sh has built vop): builds the Windows installer
# stub alone (kelvox-sfx.exe in the tree Wine can run here), packs example/ into a Windows
# installer with example/comment.txt as its script, runs it silently (-s) under Wine on a
# virtual display and compares what it extracted with the original. The script's Setup program
# is a shell script, which Windows cannot start; the extraction is what is shown here. Build
# lines and Wine's output go to logs in the tree's demo folder.
# Usage: demo-windows.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
mkdir -p "$build" && build=$(cd "$build" && pwd)
tree=$(scripts/wine-tree.sh) || { echo "demo: Wine cannot start here; the Windows half is left out" >&2; exit 1; }
# Inside the tree, so that scripts/wine.sh picks the loader that matches the build.
out=$build/$tree/demo
mkdir -p "$build/$tree" && rm -rf "$out" && mkdir -p "$out"
say() { echo "demo: $*"; }
fail() { echo "demo: $*" >&2; exit 1; }
toolchain=cmake/toolchain-mingw$([ "$tree" = win64 ] && echo 64 || echo 32).cmake

say "building the Windows installer kelvox-sfx.exe ($tree; log: ${out#$root/}/build.log)"
{
  cmake -S . -B "$build/$tree" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/$toolchain" &&
  cmake --build "$build/$tree" -j "$(nproc 2>/dev/null || echo 2)" --target kelvox-sfx
} >"$out/build.log" 2>&1 || { tail -20 "$out/build.log" >&2; fail "the Windows build failed"; }
stub=$build/$tree/bin/kelvox-sfx.exe

"$build/native/bin/vop" a -q --sfx "$stub" --comment example/comment.txt \
  "$out/example-installer.exe" example
say "packed example/ into ${out#$root/}/example-installer.exe ($(stat -c %s "$out/example-installer.exe") bytes," \
    "$(stat -c %s "$stub")-byte installer program)"
say "running it silently under Wine: example-installer.exe -s (log: ${out#$root/}/wine.log)"
set +e
(cd "$out" && xvfb-run -a "$root/scripts/wine.sh" "$build" "$out/example-installer.exe" -s \
  >"$out/wine.log" 2>&1)
status=$?
set -e
if [ "$status" -eq 0 ] && diff -r example "$out/installed/example" >"$out/diff.log" 2>&1; then
  say "the Windows installer extracted an identical copy of example/ (exit code 0)"
else
  cat "$out/diff.log" >&2
  fail "the Windows installer failed (exit code $status) or its copy differs"
fi
