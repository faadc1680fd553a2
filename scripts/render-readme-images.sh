#!/usr/bin/env bash
# Renders README's pictures into docs/images/ (or the folder given): the
# Qt main window (offscreen, as scripts/render-windows.sh draws it), the
# Linux stub rebuilding a set as a terminal shows it (its real output,
# through a pseudo-terminal, typed password included), and the Windows
# desktop program's main window and the Windows stub's recipient window
# (taken from the wine.desktop and wine.recipient_window tests'
# screenshots, which drive them under Wine and Xvfb; run those first).
# Needs the dev build and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/images}")
build=build/dev
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Small files: no metadata, and a palette where the picture allows it.
shrink() { convert "$1" -strip -define png:compression-level=9 -colors 128 "PNG8:$2"; }

# The sender: the main window with a file named and a split size chosen.
QT_QPA_PLATFORM=offscreen "$build/tests/render_windows" "$work/windows" >/dev/null 2>&1
shrink "$work/windows/main-preset-chosen.png" "$out/sender-linux.png"

# The recipient on Linux: a set for Linux, run in its folder.
mkdir -p "$work/sender" "$work/Downloads"
head -c 3000000 /dev/urandom >"$work/sender/report.pdf"
printf 'blue harbour 7\n' >"$work/pw.txt"
"$build/bin/farrowdeck-cli" pack "$work/sender/report.pdf" --split 1.4M --for linux \
  --password-file "$work/pw.txt" -q -o "$work/sender"
cp "$work/sender/report.exe" "$work/sender/report.1" "$work/sender/report.2" "$work/sender/report.sha256" \
  "$work/Downloads/"
transcript=$(cd "$work/Downloads" && /usr/bin/python3 - <<'PY'
import os, pty, select, time
pid, fd = pty.fork()
if pid == 0:
    os.execv("./report.exe", ["./report.exe"])
out = b""
def read_for(seconds):
    global out
    end = time.time() + seconds
    while time.time() < end:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return
            if not data:
                return
            out += data
read_for(1.0)
os.write(fd, b"blue harbour 7\r")
read_for(5.0)
os.waitpid(pid, 0)
# What the terminal shows: a carriage return starts its line again.
lines = []
for line in out.decode().split("\r\n"):
    lines.append(line.split("\r")[-1] if "\r" in line.rstrip("\r") else line.rstrip("\r"))
print("\n".join(lines).rstrip("\n"))
PY
)
# The folder the recipient saved the set in, as the prompt shows it.
transcript=${transcript//$work\/Downloads/\/home\/sam\/Downloads}
printf 'sam@laptop:~/Downloads$ ls\nreport.1  report.2  report.exe  report.sha256\nsam@laptop:~/Downloads$ ./report.exe\n%s\nsam@laptop:~/Downloads$ \n' \
  "$transcript" >"$work/terminal.txt"
convert -background '#2b2b2b' -fill '#e6e6e6' -font DejaVu-Sans-Mono -pointsize 13 \
  label:"$(cat "$work/terminal.txt")" -bordercolor '#2b2b2b' -border 14x12 \
  -background '#d6d6d6' -fill '#303030' -font DejaVu-Sans -pointsize 12 -gravity north \
  -splice 0x24 -annotate +0+5 'Terminal' "$work/terminal.png"
shrink "$work/terminal.png" "$out/recipient-linux.png"

# The sender on Windows: the desktop program's main window under Wine.
# The screenshot is of the whole virtual screen: the window alone is kept.
shot=$build/test-output/wine.desktop/01-main-window.png
if [ -f "$shot" ]; then
  convert "$shot" -trim +repage "$work/windows-main.png"
  shrink "$work/windows-main.png" "$out/sender-windows.png"
else
  echo "no screenshot of the Windows program: run ctest --preset dev -R '^wine.desktop\$' first" >&2
fi

# The recipient on Windows: the stub's own window, opened as Explorer opens
# it (the wine.recipient_window test drives it). The desktop around it is
# one colour, and black beyond the screen: the window alone is kept.
shot=$build/test-output/wine.recipient_window/01-classic-ready.png
if [ -f "$shot" ]; then
  desktop=$(convert "$shot" -format '%[pixel:p{700,300}]' info:)
  box=$(convert "$shot" -fill black -opaque "$desktop" -trim -format '%wx%h%X%Y' info:)
  convert "$shot" -crop "$box" +repage "$work/recipient-windows.png"
  shrink "$work/recipient-windows.png" "$out/recipient-windows.png"
else
  echo "no screenshot of the recipient's window: run ctest --preset dev -R '^wine.recipient_window\$' first" >&2
fi
ls -l "$out"
