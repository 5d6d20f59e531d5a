#!/usr/bin/env bash
# Runs a Windows program under Wine with a private prefix inside the build folder.
# Usage: wine.sh BUILD_DIR PROGRAM.exe [ARGS...]   (exit status is the program's)
set -uo pipefail
build=$1; shift
export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
export WINEDEBUG=-all
# No prompts to install the .NET and browser add-ons.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
exec wine "$@"
