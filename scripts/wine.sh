#!/usr/bin/env bash
# Runs a Windows program under Wine with a private prefix inside the build folder: the 32-bit
# loader and prefix for programs of the win32 tree, the 64-bit ones for the win64 tree.
# Usage: wine.sh BUILD_DIR PROGRAM.exe [ARGS...]   (exit status is the program's)
set -uo pipefail
build=$1; shift
export WINEDEBUG=-all
# No prompts to install the .NET and browser add-ons.
# No menu entries in the real home for the shortcuts the tests make.
# KELVOX_WINE_DLL_OVERRIDES adds overrides of a test run's own (e.g. "ieframe,shdocvw=").
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${KELVOX_WINE_DLL_OVERRIDES:+;$KELVOX_WINE_DLL_OVERRIDES}"
case "$1" in
  */win64/*)
    export WINEPREFIX="$(cd "$build" && pwd)/wineprefix64"
    export WINEARCH=win64
    loader=/usr/lib/wine/wine64
    server=/usr/lib/wine/wineserver64 ;;
  *)
    export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
    export WINEARCH=win32
    loader=/usr/lib/wine/wine
    server=/usr/lib/wine/wineserver32 ;;
esac
[ -x "$server" ] || server=wineserver
if [ ! -d "$WINEPREFIX" ]; then
  "$loader" wineboot.exe -i >/dev/null 2>&1 || true
  "$server" -w 2>/dev/null || true
fi
exec "$loader" "$@"
