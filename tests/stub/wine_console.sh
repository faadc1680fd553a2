#!/usr/bin/env bash
# The Windows stub asking for the password at a real console under Wine: a
# set packed by the command line is started in a console window of its own
# (start /wait, inside a Wine desktop on a private Xvfb), the password is
# typed with xdotool, and the rebuilt file is compared with the source. A
# console is the only place where ReadConsoleW hands the stub its input; a
# redirected standard input never reaches that path.
# Usage: wine_console.sh PREFIX WINE64 CLI [STUB]
# (STUB, when given, replaces the built Windows stub at the head of file 0.)
# Runs in the shared prefix made by the wine.prefix fixture.
set -euo pipefail
prefix=$1 wine64=$2 cli=$3 stub=${4:-}

for tool in Xvfb xdotool; do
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

display=
for n in $(seq 121 160); do
  if [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

repeat() { printf "%${2}s" '' | tr ' ' "$1"; }
p255=$(repeat p 255)
p256=$(repeat p 256)

# label | the set's password | the lines typed, one try each, split by '|' |
# whether the source is rebuilt
rows=(
  "a password of 255 bytes and Enter	$p255	$p255	yes"
  "a short password	secret	secret	yes"
  "256 bytes are refused, the next try is taken	$p255	$p256|$p255	yes"
  "three wrong tries write nothing	secret	nope|nope|nope	no"
)

failures=0
index=0
for row in "${rows[@]}"; do
  IFS=$'\t' read -r label password typed rebuilt <<<"$row"
  index=$((index + 1))
  folder=$work/row$index
  mkdir -p "$folder/out"
  printf 'typed at a console, row %s\n' "$index" >"$folder/typed.txt"
  printf '%s\n' "$password" >"$folder/password"
  "$cli" pack "$folder/typed.txt" --crypt-only --password-file "$folder/password" --for windows --quiet
  if [ -n "$stub" ]; then
    size=$(stat -c %s "$(dirname "$cli")/stubW/stub.exe")
    { cat "$stub"; tail -c +$((size + 1)) "$folder/typed.exe"; } >"$folder/typed.new"
    mv "$folder/typed.new" "$folder/typed.exe"
  fi
  rm -f "$folder/typed.sha256"  # names the built stub's file 0
  file0=$(printf 'Z:%s' "$folder/typed.exe" | tr / '\\')
  out=$(printf 'Z:%s' "$folder/out" | tr / '\\')

  # A desktop of its own for each row; start gives the stub a new console.
  "$wine64" explorer "/desktop=fdconsole$index,800x600" start /wait "$file0" --output-dir "$out" \
    >"$folder/wine.log" 2>&1 &
  # The console's caption is file 0's path, which names the row.
  caption="row$index.typed\\.exe"
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name "$caption" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "FAIL: $label: no console window"; cat "$folder/wine.log"; failures=$((failures + 1)); continue
  fi
  sleep 1
  # Keys go where the focus is, as a person's would: on the console.
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  IFS='|' read -r -a lines <<<"$typed"
  for line in "${lines[@]}"; do
    xdotool type --delay 1 "$line"
    xdotool key Return
    sleep 1
  done
  # The stub ends with "Press Enter to close this window."; a try left
  # open takes the Enter as an empty password, which is wrong too.
  for _ in $(seq 40); do
    xdotool search --name "$caption" >/dev/null 2>&1 || break
    xdotool key Return
    sleep 0.5
  done
  if xdotool search --name "$caption" >/dev/null 2>&1; then
    echo "FAIL: $label: the console window is still open"; failures=$((failures + 1)); continue
  fi

  if [ "$rebuilt" = yes ]; then
    if cmp -s "$folder/typed.txt" "$folder/out/typed.txt"; then
      echo "ok: $label"
    else
      echo "FAIL: $label: the source was not rebuilt"; failures=$((failures + 1))
    fi
  else
    if [ -z "$(ls -A "$folder/out")" ]; then
      echo "ok: $label"
    else
      echo "FAIL: $label: something was written: $(ls "$folder/out")"; failures=$((failures + 1))
    fi
  fi
done

echo "console rows: $((${#rows[@]} - failures)) ok, $failures failed"
[ "$failures" = 0 ]
