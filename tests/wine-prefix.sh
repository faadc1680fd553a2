#!/bin/bash
# Makes (start) or ends (stop) the Wine prefix that one test run shares, so
# that Wine's first start (some seconds) is paid once and not by every test.
# The prefix's wineserver is kept running between tests and stopped at the
# end; it belongs to this prefix alone.
#   wine-prefix.sh start|stop PREFIX WINE64 WINESERVER
set -eu
action=$1 prefix=$2 wine64=$3 wineserver=$4
export WINEPREFIX=$prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
case $action in
start)
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # The persistent server first, so that the prefix's programs use it.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # wineboot's status tells little (it reports the 32-bit side that a
    # 64-bit-only Wine lacks); a first program start proves the prefix.
    "$wine64" wineboot -i </dev/null >"$prefix.log" 2>&1 || true
    for attempt in $(seq 30); do
        "$wine64" cmd /c exit </dev/null >>"$prefix.log" 2>&1 && break
        [ "$attempt" = 30 ] && { cat "$prefix.log"; exit 1; }
        sleep 1
    done
    echo "Wine prefix ready: $prefix"
    ;;
stop)
    "$wineserver" -k >/dev/null 2>&1 || true
    ;;
esac
