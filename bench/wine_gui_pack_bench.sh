#!/usr/bin/env bash
# Packs one random file (200 MiB by default) into 100 MB parts under Wine
# with the desktop program farrowdeck.exe, driven through its windows on a
# private Xvfb, and with farrowdeck-cli.exe, side by side in one run, and
# prints each time and the desktop program's as a ratio to the command
# line's. Goal: farrowdeck.exe packs as fast as farrowdeck-cli.exe.
#
# The desktop program's time runs from Enter in the folder chooser to the
# moment file 0 takes its final name (the set appears whole, so that is the
# end of the run); it includes the progress window's 200 ms start. The
# command line's runs from its start to its exit.
#
#   TMPDIR=/dev/shm bash bench/wine_gui_pack_bench.sh [size-in-MiB] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-200}
runs=${2:-3}
# Absolute: Wine reads a relative Z: path as it likes.
bin=$PWD/build/dev/bin
window_list=$PWD/build/dev/tests/win32app/window_list.exe
[ -f "$bin/farrowdeck.exe" ] && [ -f "$bin/farrowdeck-cli.exe" ] && [ -f "$window_list" ] ||
  { echo "build first: cmake --build --preset dev" >&2; exit 1; }
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/farrowdeck-gui-bench.XXXXXX")
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY FARROWDECK_PASSWORD
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
display=
for n in $(seq 201 240); do [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
bash tests/wine-prefix.sh start "$WINEPREFIX" "$wine64" "$wineserver" >/dev/null
# wine-prefix.sh unsets DISPLAY for itself only.
export DISPLAY=$display

mkdir -p "$work/in" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/in/source.bin"
cat "$work/in/source.bin" >/dev/null
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
# The run's files through a drive of their own: Wine's folder chooser
# answers "Path does not exist" for a folder under Z:\dev (TMPDIR=/dev/shm).
ln -s "$work" "$WINEPREFIX/dosdevices/y:"
workpath() { printf 'Y:%s' "${1#"$work"}" | tr / '\\'; }
password=bench-password

now() { date +%s.%N; }

desktop=
list_has() {
  rm -f "$work/list.txt"
  "$wine64" explorer "/desktop=$desktop" "$(winpath "$window_list")" "$(workpath "$work/list.txt")" >/dev/null 2>&1 || true
  for _ in $(seq 100); do [ -s "$work/list.txt" ] && break; sleep 0.05; done
  grep -qE -- "$1" "$work/list.txt" 2>/dev/null
}
wait_for() { for _ in $(seq 120); do list_has "$1" && return 0; sleep 0.25; done; echo "no $1" >&2; show_state; exit 1; }
keys() { xdotool windowfocus --sync "$x" 2>/dev/null || true; xdotool key --delay 80 "$@"; }
# On a failure: what the desktop shows, and a screenshot kept for a look.
show_state() {
  local kept
  kept=$(mktemp -d "${TMPDIR:-/tmp}/farrowdeck-gui-bench-failure.XXXXXX")
  import -window root "$kept/screen.png" 2>/dev/null || true
  list_has . || true
  cat "$work/list.txt" >&2 2>/dev/null || true
  echo "screenshot: $kept/screen.png" >&2
}
set_of() { (cd "$1" && find . -type f -printf '%P %s\n' | sort); }
same_set() { set_of "$work/out" >"$work/gui.set"; cmp -s "$work/cli.set" "$work/gui.set"; }

gui_seconds() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  desktop=fdbench$1
  "$wine64" explorer "/desktop=$desktop,1024x768" "$(winpath "$bin/farrowdeck.exe")" \
    "$(workpath "$work/in/source.bin")" >/dev/null 2>&1 &
  x=
  for _ in $(seq 100); do
    x=$(xdotool search --name "^$desktop - Wine desktop" 2>/dev/null | head -1) && [ -n "$x" ] && break
    sleep 0.1
  done
  wait_for '^window class=TformMain '
  xdotool windowfocus --sync "$x" 2>/dev/null || true
  xdotool type --delay 20 "$password"
  # The list: its row "100 MB" (index 9), then GO.
  keys Tab Tab Tab Tab
  keys Home Down Down Down Down Down Down Down Down Down Tab space
  wait_for '^window class=TformInfo '
  keys Return
  wait_for '^window class=#32770 .*caption=Split to :$'
  # As the desktop tests do: the chooser takes keys a moment after it
  # shows; the folder is typed once into its empty box, Enter accepts it.
  sleep 1.5
  xdotool windowfocus --sync "$x" 2>/dev/null || true
  xdotool type --delay 20 "$(workpath "$work/out")"
  local start end deadline
  start=$(now)
  keys Return
  deadline=$(echo "$start + 60 + $size_mib" | bc)
  until [ -e "$work/out/source.exe" ]; do
    sleep 0.005
    [ "$(echo "$(now) > $deadline" | bc)" = 1 ] && { echo "farrowdeck.exe wrote no set" >&2; show_state; exit 1; }
  done
  end=$(now)
  # The whole set, as farrowdeck-cli.exe wrote it: the same names and sizes.
  for _ in $(seq 50); do same_set && break; sleep 0.1; done
  same_set || { echo "farrowdeck.exe's set differs from farrowdeck-cli.exe's:" >&2; diff "$work/cli.set" "$work/gui.set" >&2; exit 1; }
  keys alt+F4
  sleep 1
  echo "$end - $start" | bc
}

cli_seconds() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(now)
  FARROWDECK_PASSWORD=$password "$wine64" "$bin/farrowdeck-cli.exe" pack "$work/in/source.bin" --split 100MB \
    --output-dir "$work/out" --quiet >/dev/null
  end=$(now)
  set_of "$work/out" >"$work/cli.set"
  echo "$end - $start" | bc
}

best_gui= best_cli=
for run in $(seq "$runs"); do
  t=$(cli_seconds)
  if [ -z "$best_cli" ] || [ "$(echo "$t < $best_cli" | bc)" = 1 ]; then best_cli=$t; fi
  t=$(gui_seconds "$run")
  if [ -z "$best_gui" ] || [ "$(echo "$t < $best_gui" | bc)" = 1 ]; then best_gui=$t; fi
done
printf "%-20s %9s %s\n" program seconds "ratio to farrowdeck-cli.exe (best of $runs, ${size_mib} MiB, 100 MB parts, under Wine)"
printf "%-20s %9.2f %6.2fx\n" farrowdeck-cli.exe "$best_cli" 1
printf "%-20s %9.2f %6.2fx\n" farrowdeck.exe "$best_gui" "$(echo "$best_gui / $best_cli" | bc -l)"
