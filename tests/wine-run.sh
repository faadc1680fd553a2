#!/usr/bin/env bash
# Runs a Windows program under Wine for the Windows build's tests, in the
# build's private prefix (made once by the windows.wine_prefix test, or by
# the first program that needs it), without a display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine64" "$@"
