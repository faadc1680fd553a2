#!/usr/bin/env bash
# Builds Farrowdeck and runs every test; arguments go to ctest (then only
# the dev build's tests run). Without arguments the core, command-line and
# stub tests run once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
cmake --preset dev
cmake --build --preset dev
ctest --preset dev "$@"
if [ $# -eq 0 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan
fi
