#!/usr/bin/env bash
# The Windows stub asking for the password at a real console under Wine: a
# set packed by the command line is started in a console window of its own
# (start /wait, inside a Wine desktop on a private Xvfb), the password is
# typed with xdotool, what the console shows is read back with
# console_text.exe (the prompts and messages, and never the typed
# password), and the rebuilt file is compared with the source. A console is
# the only place where ReadConsoleW hands the stub its input; a redirected
# standard input never reaches that path.
# Usage: wine_console.sh PREFIX WINE64 CLI CONSOLE_TEXT [STUB]
# (STUB, when given, replaces the built Windows stub at the head of file 0.)
# Runs in the shared prefix made by the wine.prefix fixture.
set -euo pipefail
prefix=$1 wine64=$2 cli=$3 console_text=$4 stub=${5:-}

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

source "$(dirname "$0")/../private_xvfb.sh"
start_private_xvfb "$work"

repeat() { printf "%${2}s" '' | tr ' ' "$1"; }
p255=$(repeat p 255)
p256=$(repeat p 256)

# The console keeps no blanks at the ends of its lines: the prompt shows
# without its last one.
prompt="Password (typing is not shown):"
too_long="The password is too long: a password has at most 255 bytes, try again"

# label | the set's password | the lines typed, one try each, split by '|' |
# whether the source is rebuilt | what the console shows, split by '|'
rows=(
  "a password of 255 bytes and Enter	$p255	$p255	yes	$prompt|Wrote "
  "a short password	secret	secret	yes	$prompt"
  "256 bytes are too long, the next try is taken	$p255	$p256|$p255	yes	$too_long|$prompt"
  "three wrong tries write nothing	secret	nope|nope|nope	no	Wrong password, try again|Wrong password|Nothing was written."
)

failures=0
index=0
for row in "${rows[@]}"; do
  IFS=$'\t' read -r label password typed rebuilt shown <<<"$row"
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
  # What the console shows once the stub waits for Enter: the prompt and
  # the messages, and none of the typed passwords.
  screen_ok=yes
  sleep 1
  if ! "$wine64" "$console_text" typed.exe "$(printf 'Z:%s' "$folder/screen.txt" | tr / '\\')" \
    >>"$folder/wine.log" 2>&1; then
    echo "FAIL: $label: the console could not be read"; screen_ok=no
  else
    IFS='|' read -r -a expected <<<"$shown"
    for text in "${expected[@]}"; do
      grep -qF -- "$text" "$folder/screen.txt" ||
        { echo "FAIL: $label: the console does not show: $text"; screen_ok=no; }
    done
    for line in "${lines[@]}"; do
      if grep -qF -- "$line" "$folder/screen.txt"; then
        echo "FAIL: $label: the typed password is shown"; screen_ok=no
      fi
    done
  fi
  if [ "$screen_ok" = no ]; then
    cat "$folder/screen.txt" 2>/dev/null; failures=$((failures + 1))
  fi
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
    if ! cmp -s "$folder/typed.txt" "$folder/out/typed.txt"; then
      echo "FAIL: $label: the source was not rebuilt"; failures=$((failures + 1))
    elif [ "$screen_ok" = yes ]; then
      echo "ok: $label"
    fi
  else
    if [ -n "$(ls -A "$folder/out")" ]; then
      echo "FAIL: $label: something was written: $(ls "$folder/out")"; failures=$((failures + 1))
    elif [ "$screen_ok" = yes ]; then
      echo "ok: $label"
    fi
  fi
done

echo "console rows: ${#rows[@]}, failures: $failures"
[ "$failures" = 0 ]
