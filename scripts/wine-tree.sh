#!/usr/bin/env bash
# Prints which Windows tree the tests run under Wine: "win32" when the 32-bit loader starts on
# this kernel, otherwise "win64" when the 64-bit loader does. Exits 1 (printing nothing) when
# neither starts. KELVOX_WINE_TREE=win32|win64 chooses without looking.
set -uo pipefail
if [ -n "${KELVOX_WINE_TREE:-}" ]; then
  echo "$KELVOX_WINE_TREE"
  exit 0
fi
# Some kernels have no 32-bit compatibility: the 32-bit loader then fails with "Exec format
# error" although it is installed, and /usr/bin/wine still picks it.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo win32
elif /usr/lib/wine/wine64 --version >/dev/null 2>&1; then
  echo win64
else
  exit 1
fi
