#!/usr/bin/env bash
# The Win32 face's text-fit tests (win32app_tests.exe's TextFit cases) need
# a display to make windows on: a private Xvfb, the prefix from WINEPREFIX.
# Each window state is saved as a screenshot, and a few key ones are read
# back by OCR: the texts that were once cut or covered must be readable.
# With SHOTS, the screenshots are kept there as PNG files.
# Usage: text_fit.sh WINE64 WIN32APP_TESTS [SHOTS]
set -euo pipefail
wine64=$1 tests=$2 shots=${3:-}
export WINEDEBUG=-all
unset WAYLAND_DISPLAY
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for tool in Xvfb convert tesseract; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
source "$(dirname "$0")/../private_xvfb.sh"
source "$(dirname "$0")/../window_ocr.sh"
start_private_xvfb "$work"
mkdir "$work/bmp" "$work/png"
export FD_WINDOW_SHOTS
FD_WINDOW_SHOTS=$(printf 'Z:%s' "$work/bmp" | tr / '\\')
# A Wine desktop of its own on the display: the shared prefix's own
# desktop was made without one. Its program's output and status do not come
# back through explorer: the report does.
"$wine64" explorer "/desktop=textfit$$,1024x768" "$tests" --gtest_filter='TextFit.*' \
  "--gtest_output=xml:$(printf 'Z:%s' "$work/report.xml" | tr / '\\')" >"$work/wine.log" 2>&1 || true
status=0
if [ ! -s "$work/report.xml" ]; then
  echo "FAIL: the tests wrote no report"
  cat "$work/wine.log"
  status=1
elif grep -q '<failure' "$work/report.xml"; then
  cat "$work/report.xml"
  status=1
else
  grep -o '<testcase name="[^"]*"' "$work/report.xml"
  grep -q '<testcase ' "$work/report.xml" || { echo "FAIL: no test ran"; status=1; }
fi
for bmp in "$work"/bmp/*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "$work/png/$(basename "${bmp%.bmp}").png"
done
fail() { echo "FAIL: $*"; status=1; }
for dpi in 96 144; do
  ocr_expect "$work/png/summary-crypt-only-$dpi.png" "Do not split, crypt only" "(classic: readable from the set)"
  ocr_expect "$work/png/about-$dpi.png" Farrowdeck Author Website Email
  ocr_expect "$work/png/option-in-place-$dpi.png" "Classic scrambling hides the file" "Password:"
done
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work"/png/*.png "$shots"/
fi
exit "$status"
