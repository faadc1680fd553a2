#!/usr/bin/env bash
# Builds Farrowdeck's programs and starts the desktop program; arguments go
# to it. Installs only what building and running need (install-deps.sh run)
# and builds without the tests, the benchmarks and the Windows command line
# (the "run" preset; scripts/test.sh builds them in the same folder).
# The window needs a graphical display; without one, the command line
# (build/dev/bin/farrowdeck-cli) does the same work.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
run.sh: there is no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).
The Farrowdeck window needs one: run this from a desktop session, or with
ssh -X. Without a display, build and use the command line instead:
    bash scripts/install-deps.sh run && cmake --preset run && cmake --build --preset run
    build/dev/bin/farrowdeck-cli --help
or start the window offscreen, which shows nothing, with
    QT_QPA_PLATFORM=offscreen bash scripts/run.sh
TEXT
  exit 1
fi
bash scripts/install-deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run
exec build/dev/bin/farrowdeck "$@"
