#!/usr/bin/env bash
# Renders every window of the desktop program to PNG files, for a person to
# look at: the Linux face's offscreen, and with --wine the Windows face's
# under Wine (on a private Xvfb, in a Wine prefix of its own made for the
# run). Writes to build/dev/screenshots/ (or the folder given).
#   render-windows.sh [FOLDER] [--dpi N] [--wine]
# --dpi N renders at N dots per inch (96, 144 ...): the Linux face with
# QT_SCALE_FACTOR N/96, the Windows face with the prefix's LogPixels at N.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/dev/screenshots dpi=96 wine=
while [ $# -gt 0 ]; do
  case $1 in
    --dpi) dpi=$2; shift 2 ;;
    --wine) wine=1; shift ;;
    *) out=$1; shift ;;
  esac
done
case $dpi in ''|*[!0-9]*) echo "render-windows.sh: --dpi takes a number" >&2; exit 2 ;; esac
# Builds share one lock, so this can run beside other builds of the tree.
lock=(flock /tmp/farrowdeck-build.lock)
command -v flock >/dev/null || lock=()
[ -f build/dev/build.ninja ] || "${lock[@]}" cmake --preset dev >/dev/null
"${lock[@]}" cmake --build build/dev --target render_windows
scale=$(awk -v dpi="$dpi" 'BEGIN { printf "%g", dpi / 96 }')
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale build/dev/tests/render_windows "$out/linux-$dpi"
[ -n "$wine" ] || exit 0

"${lock[@]}" cmake --build build/dev --target windows_programs
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d)
cleanup() {
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
(unset DISPLAY; "$wine64" wineboot -i >/dev/null 2>&1)
"$wine64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
"$wineserver" -w
bash tests/win32app/text_fit.sh "$wine64" build/dev/windows/tests/win32app_tests.exe "$out/windows-$dpi" || true
ls "$out/windows-$dpi"
