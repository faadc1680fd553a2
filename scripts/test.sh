#!/usr/bin/env bash
# Builds Farrowdeck and runs every test; arguments go to ctest (then only
# the dev build's tests run). Without arguments the core, command-line and
# stub tests run once more under AddressSanitizer and UBSan.
#
# The tests run in parallel: a few more at once than the machine has
# processors, since many of them wait on Wine or a display rather than
# compute (FARROWDECK_TEST_JOBS sets the number; `-j N` among the arguments
# does for the dev build's).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FARROWDECK_TEST_JOBS:-$(( $(nproc) + 2 ))}
[ "$jobs" -ge 4 ] || jobs=4
bash scripts/install-deps.sh test
cmake --preset dev
cmake --build --preset dev
ctest --preset dev --parallel "$jobs" "$@"
if [ $# -eq 0 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan --parallel "$jobs"
fi
