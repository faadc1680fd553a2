#!/usr/bin/env bash
# Renders every window of the desktop program to PNG files, offscreen, for a
# person to look at. Writes to build/dev/screenshots/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/dev/screenshots}"
# Builds share one lock, so this can run beside other builds of the tree.
lock=(flock /tmp/farrowdeck-build.lock)
command -v flock >/dev/null || lock=()
[ -f build/dev/build.ninja ] || "${lock[@]}" cmake --preset dev >/dev/null
"${lock[@]}" cmake --build build/dev --target render_windows
QT_QPA_PLATFORM=offscreen build/dev/tests/render_windows "$out"
