# Driving farrowdeck.exe's windows under Wine on a private Xvfb: sourced by
# the desktop tests. The caller sets wine64, appdir (farrowdeck.exe's
# folder), window_list (window_list.exe), work (a scratch folder, removed
# by the caller) and output (for screenshots), keeps xvfb_pid to kill it,
# and calls start_display (a private Xvfb, tests/private_xvfb.sh) and then
# start_program DESKTOP [ARGS...] for each run of the program.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

source "$(dirname "${BASH_SOURCE[0]}")/../private_xvfb.sh"
start_display() {
  start_private_xvfb "$work"
}

# Each run of the program gets a Wine desktop of its own, named DESKTOP.
desktop=
start_program() {
  desktop=$1
  shift
  "$wine64" explorer "/desktop=$desktop,1024x768" "$(winpath "$appdir/farrowdeck.exe")" "$@" \
    >>"$work/wine.log" 2>&1 &
  local x=
  for _ in $(seq 100); do
    x=$(xdotool search --name "^$desktop - Wine desktop" 2>/dev/null | head -1) && [ -n "$x" ] && break
    sleep 0.1
  done
  [ -n "$x" ] || { fail "no Wine desktop for $desktop"; cat "$work/wine.log"; exit 1; }
  desktop_window=$x
}
keys() {
  xdotool windowfocus --sync "$desktop_window" 2>/dev/null || true
  xdotool key --delay 80 "$@"
}
typed() {
  xdotool windowfocus --sync "$desktop_window" 2>/dev/null || true
  xdotool type --delay 20 "$1"
}
# What the desktop shows now, in $work/list.txt.
list() {
  rm -f "$work/list.txt"
  "$wine64" explorer "/desktop=$desktop" "$(winpath "$window_list")" "$(winpath "$work/list.txt")" \
    >>"$work/wine.log" 2>&1 || true
  for _ in $(seq 100); do [ -s "$work/list.txt" ] && return 0; sleep 0.05; done
  : >"$work/list.txt"
}
# Waits until the listing has a line matching the pattern (grep -E).
wait_for() {
  local pattern=$1 what=$2
  for _ in $(seq 60); do
    list
    grep -qE -- "$pattern" "$work/list.txt" && return 0
    sleep 0.25
  done
  fail "$what: never shown"
  cat "$work/list.txt"
  return 1
}
# Waits until no line matches.
wait_gone() {
  local pattern=$1 what=$2
  for _ in $(seq 240); do
    list
    grep -qE -- "$pattern" "$work/list.txt" || return 0
    sleep 0.25
  done
  fail "$what: never went away"
  return 1
}
expect() {
  grep -qE -- "$1" "$work/list.txt" || { fail "$2"; grep -E -- "${3:-^window}" "$work/list.txt" || true; }
}
# A window needs a moment after it appears before a capture shows it.
shot() {
  sleep 1.5
  import -window root "$output/$1.png"
}
# A control's line in the listing: control ID.
control() { printf '^  control id=%s .*' "$1"; }
