#!/usr/bin/env bash
# Builds Farrowdeck and starts the desktop program; arguments go to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
exec build/dev/bin/farrowdeck "$@"
