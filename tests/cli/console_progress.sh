#!/usr/bin/env bash
# farrowdeck-cli.exe's progress in a real Windows console under Wine: pack
# and extract run in a console window of their own (start /wait cmd /c
# with a batch file, inside a Wine desktop on a private Xvfb), and once
# they are done what the console shows is read back with console_text.exe:
# each status line was
# drawn and cleared through the console's own calls, so no escape sequence
# shows as text ("[K") and no piece of "Writing ...  100%" or "Extracting
# NAME: 100%" is left beside what came after it. A screenshot of the
# window, read with tesseract, is kept as the test's output.
# Usage: console_progress.sh PREFIX WINE64 WINDOWS_CLI CONSOLE_TEXT [OUTPUT_DIR]
# Runs in the shared prefix made by the wine.prefix fixture.
set -euo pipefail
prefix=$1 wine64=$2 cli=$3 console_text=$4 output=${5:-}

for tool in Xvfb xdotool import tesseract; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset FARROWDECK_PASSWORD WAYLAND_DISPLAY

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../private_xvfb.sh"
start_private_xvfb "$work"

windows() { printf 'Z:%s' "$1" | tr / '\\'; }
# The CLI and its stubs where it finds them, in a folder of this run's.
mkdir -p "$work/app" "$work/out"
cp -r "$cli" "$(dirname "$cli")/stubW" "$(dirname "$cli")/stubL" "$work/app/"
head -c 6000000 /dev/urandom >"$work/progress-photo.raw"
printf 'secret\n' >"$work/pw"
app=$(windows "$work/app/$(basename "$cli")")
# A batch file keeps the console open until this script has read it: it
# waits for the file "go", so no key has to reach the window.
{
  printf '@echo off\r\n'
  printf '%s pack %s --split 1M --password-file %s\r\n' "$app" "$(windows "$work/progress-photo.raw")" \
    "$(windows "$work/pw")"
  printf '%s extract %s --password-file %s -o %s\r\n' "$app" "$(windows "$work/progress-photo.exe")" \
    "$(windows "$work/pw")" "$(windows "$work/out")"
  printf 'echo all done\r\n:wait\r\nif exist %s exit /b 0\r\ngoto wait\r\n' "$(windows "$work/go")"
} >"$work/run.bat"

"$wine64" explorer "/desktop=fdprogress,1000x400" start /wait cmd /c "$(windows "$work/run.bat")" \
  >"$work/wine.log" 2>&1 &
wine_pid=$!
shown=$work/screen.txt
for _ in $(seq 600); do
  if "$wine64" "$console_text" cmd.exe "$(windows "$shown")" >>"$work/wine.log" 2>&1 &&
     grep -q "all done" "$shown"; then
    break
  fi
  sleep 0.2
done
sleep 0.5
"$wine64" "$console_text" cmd.exe "$(windows "$shown")" >>"$work/wine.log" 2>&1 || true
import -window root "$work/console.png" 2>/dev/null || true
tesseract "$work/console.png" "$work/ocr" >/dev/null 2>&1 || true
if [ -n "$output" ]; then
  mkdir -p "$output"
  cp "$work/console.png" "$output/console_progress.png" 2>/dev/null || true
  cp "$shown" "$output/console_progress.txt" 2>/dev/null || true
  cp "$work/ocr.txt" "$output/console_progress.ocr.txt" 2>/dev/null || true
fi
touch "$work/go"
for _ in $(seq 100); do
  kill -0 "$wine_pid" 2>/dev/null || break
  sleep 0.2
done
kill "$wine_pid" 2>/dev/null || true
wait "$wine_pid" 2>/dev/null || true

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -f "$shown" ] && grep -q "all done" "$shown" || { fail "the console was not read"; cat "$work/wine.log"; }
if [ -f "$shown" ]; then
  echo "--- the console shows:"; cat "$shown"; echo "---"
  grep -q $'\e' "$shown" && fail "the console shows an escape character"
  grep -qF '[K' "$shown" && fail "the console shows an escape sequence as text"
  grep -qE 'Writing|Extracting|[0-9]+%' "$shown" && fail "a status line was left on the console"
  grep -qE '^Wrote .*progress-photo\.exe' "$shown" || fail "pack's summary does not start its line"
  grep -qE '^Wrote .*progress-photo\.raw' "$shown" || fail "extract's summary does not start its line"
fi
cmp -s "$work/progress-photo.raw" "$work/out/progress-photo.raw" || fail "the file was not rebuilt"
if [ -f "$work/ocr.txt" ]; then
  echo "--- tesseract reads:"; cat "$work/ocr.txt"; echo "---"
  grep -qF '[K' "$work/ocr.txt" && fail "the screenshot shows an escape sequence"
fi
echo "console progress: $failures failures"
[ "$failures" = 0 ]
