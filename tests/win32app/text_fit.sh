#!/usr/bin/env bash
# The Win32 face's text-fit tests (win32app_tests.exe's TextFit cases) need
# a display to make windows on: a private Xvfb, the prefix from WINEPREFIX.
# With SHOTS, each window state is saved there as a PNG too.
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
source "$(dirname "$0")/../private_xvfb.sh"
start_private_xvfb "$work"
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  mkdir "$work/bmp"
  export FD_WINDOW_SHOTS
  FD_WINDOW_SHOTS=$(printf 'Z:%s' "$work/bmp" | tr / '\\')
fi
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
if [ -n "$shots" ]; then
  for bmp in "$work"/bmp/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "$shots/$(basename "${bmp%.bmp}").png"
  done
fi
exit "$status"
