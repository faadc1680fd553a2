#!/bin/bash
# holdSecrets on Windows, under Wine: a program that faults while holding
# secrets ends with the fault's code and never reaches the system's crash
# handler (Wine's debugger here, Windows Error Reporting on Windows, both of
# which may dump the process's memory); the same program without them does
# reach it, so the test can tell the two apart.
#   secrets_fault.sh SECRETS_FAULT_EXE WINE64 PREFIX
set -u
exe=$1 wine64=$2
export WINEPREFIX=$3 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The debugger's line: "Unhandled page fault ... starting debugger...".
handled='starting debugger'

timeout 120 "$wine64" "$exe" >"$work/out" 2>"$work/control"
if ! grep -q "$handled" "$work/control"; then
  echo "FAIL control: without holdSecrets the fault never reached the crash handler: the test cannot tell"
  cat "$work/control"
  failures=$((failures + 1))
else
  echo "ok   control: the fault reached the crash handler"
fi

timeout 120 "$wine64" "$exe" hold >"$work/out" 2>"$work/held"
status=$?
# The low byte of STATUS_ACCESS_VIOLATION (0xC0000005).
if grep -q "$handled" "$work/held" || [ "$status" != 5 ]; then
  echo "FAIL held: exit $status; what it printed:"
  cat "$work/held"
  failures=$((failures + 1))
else
  echo "ok   held: ended with the fault's code, no crash handler"
fi
grep -q "faulting now" "$work/held" || { echo "FAIL held: the program did not run"; failures=$((failures + 1)); }
exit $((failures > 0))
