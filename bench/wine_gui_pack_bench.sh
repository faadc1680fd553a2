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
# command line's runs from its start to its exit, Wine's start included.
# Both are also timed the same way from the folder: from the first file
# either writes there (the set name's lock, taken as the run begins) to
# file 0's final name, which leaves out the process's start and the
# window's timer and compares the runs themselves.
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
source tests/private_xvfb.sh
start_private_xvfb "$work"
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

# Watches an empty folder: prints the seconds from its first entry to the
# moment file 0 takes its final name, polled every 2 ms, and exits then. It
# touches $2 once it watches. Nothing else polls meanwhile: on two cores a
# polling loop of the shell (a date and a bc each pass) would slow the run
# it times.
watch_run() {
  python3 - "$1" "$1/source.exe" "$2" "$3" <<'PY'
import os, sys, time
folder, last, ready, limit = sys.argv[1], sys.argv[2], sys.argv[3], time.monotonic() + float(sys.argv[4])
open(ready, "w").close()
while not os.listdir(folder):
    if time.monotonic() > limit: sys.exit("no run began in " + folder)
    time.sleep(0.002)
start = time.monotonic()
while not os.path.exists(last):
    if time.monotonic() > limit: sys.exit("no set in " + folder)
    time.sleep(0.002)
print("%.3f" % (time.monotonic() - start))
PY
}
# Starts watch_run on $work/out in the background (its pid in $watcher) and
# returns once it watches.
start_watch() {
  rm -f "$work/watch.ready"
  watch_run "$work/out" "$work/watch.ready" $((120 + size_mib)) >"$work/run.time" &
  watcher=$!
  until [ -e "$work/watch.ready" ]; do sleep 0.01; done
}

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
  local start end
  start_watch
  start=$(now)
  keys Return
  if ! wait "$watcher"; then
    echo "farrowdeck.exe wrote no set" >&2
    show_state
    exit 1
  fi
  end=$(now)
  # The whole set, as farrowdeck-cli.exe wrote it: the same names and sizes.
  for _ in $(seq 50); do same_set && break; sleep 0.1; done
  same_set || { echo "farrowdeck.exe's set differs from farrowdeck-cli.exe's:" >&2; diff "$work/cli.set" "$work/gui.set" >&2; exit 1; }
  keys alt+F4
  sleep 1
  echo "$(echo "$end - $start" | bc) $(cat "$work/run.time")"
}

cli_seconds() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start_watch
  start=$(now)
  FARROWDECK_PASSWORD=$password "$wine64" "$bin/farrowdeck-cli.exe" pack "$work/in/source.bin" --split 100MB \
    --output-dir "$work/out" --quiet >/dev/null
  end=$(now)
  wait "$watcher" || { echo "the run of farrowdeck-cli.exe was not timed" >&2; exit 1; }
  set_of "$work/out" >"$work/cli.set"
  echo "$(echo "$end - $start" | bc) $(cat "$work/run.time")"
}

best_gui= best_cli= run_gui= run_cli=
lower() { [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; }
for run in $(seq "$runs"); do
  read -r t r < <(cli_seconds)
  lower "$best_cli" "$t" && best_cli=$t
  lower "$run_cli" "$r" && run_cli=$r
  read -r t r < <(gui_seconds "$run")
  lower "$best_gui" "$t" && best_gui=$t
  lower "$run_gui" "$r" && run_gui=$r
done
echo "best of $runs, ${size_mib} MiB into 100 MB parts, under Wine; ratio to farrowdeck-cli.exe"
printf "%-20s %12s %7s | %14s %7s\n" program "whole (s)" ratio "the run (s)" ratio
printf "%-20s %12.2f %6.2fx | %14.3f %6.2fx\n" farrowdeck-cli.exe "$best_cli" 1 "$run_cli" 1
printf "%-20s %12.2f %6.2fx | %14.3f %6.2fx\n" farrowdeck.exe "$best_gui" "$(echo "$best_gui / $best_cli" | bc -l)" \
  "$run_gui" "$(echo "$run_gui / $run_cli" | bc -l)"
