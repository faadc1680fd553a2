#!/usr/bin/env bash
# Builds Farrowdeck and starts the desktop program; arguments go to it.
# The window needs a graphical display; without one, the command line
# (build/dev/bin/farrowdeck-cli) does the same work.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
run.sh: there is no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).
The Farrowdeck window needs one: run this from a desktop session, or with
ssh -X. Without a display, build and use the command line instead:
    bash scripts/install-deps.sh && cmake --preset dev && cmake --build --preset dev
    build/dev/bin/farrowdeck-cli --help
or start the window offscreen, which shows nothing, with
    QT_QPA_PLATFORM=offscreen bash scripts/run.sh
TEXT
  exit 1
fi
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
exec build/dev/bin/farrowdeck "$@"
