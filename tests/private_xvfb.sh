# A private Xvfb for a test: sourced by the tests that drive windows.
# start_private_xvfb WORK starts one on a display number the server picks
# itself (-displayfd: two tests, of this run or of another on the same
# machine, never get one number, as they could by looking for a free lock
# file first), logs to WORK/xvfb.log, sets xvfb_pid and display and exports
# DISPLAY. The caller kills xvfb_pid on its way out.
start_private_xvfb() {
  local work=$1 number=
  : >"$work/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    number=$(head -n 1 "$work/xvfb.display")
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    return 1
  fi
  display=:$number
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}
