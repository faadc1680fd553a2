#!/usr/bin/env bash
# Thunar, installed from Debian and started under Xvfb, shows "Pack with
# Farrowdeck" in a file's right-click menu once the registrar has run, and
# the entry starts the program with the file's full path, whatever the
# name holds. The program is a recorder that writes its arguments down.
# Usage: thunar_menu.sh REGISTRAR OUTPUT_FOLDER
set -euo pipefail
registrar=$1
output=$2
mkdir -p "$output"

for tool in thunar Xvfb xdotool import dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/run XDG_CONFIG_DIRS=/etc/xdg
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export RECORD=$work/record

program="$work/app dir/it's \$here/farrowdeck"
mkdir -p "$(dirname "$program")"
cat > "$program" <<'SCRIPT'
#!/bin/sh
printf '%s\0' "$@" > "$RECORD.part" && mv "$RECORD.part" "$RECORD"
SCRIPT
chmod 755 "$program"
"$registrar" --register --silent -- "$program"

name="it's \"q\" \$x \\ \`y\` 日本.txt"
mkdir -p "$work/files"
printf 'hello' > "$work/files/$name"
# Thunar in its list view, whose rows the accessibility tree names.
settings=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$settings"
cat > "$settings/thunar.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="thunar" version="1.0">
  <property name="last-view" type="string" value="ThunarDetailsView"/>
</channel>
XML

display=
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Thunar on the file opens its folder with the file selected.
dbus-run-session -- bash -c '
  thunar "$1" >"$2/thunar.log" 2>&1 &
  thunar_pid=$!
  status=0
  /usr/bin/python3 "$3" "$4" "$5" || status=$?
  for _ in $(seq 100); do [ -e "$RECORD" ] && break; sleep 0.1; done
  kill $thunar_pid 2>/dev/null || true
  exit $status
' sh "$work/files/$name" "$work" "$(dirname "$0")/thunar_menu.py" "$output/thunar-menu.png" "$name" \
  2> >(grep -v '^dbus-daemon\|fd limit\|SpiRegistry' >&2)

[ -e "$RECORD" ] || { echo "the entry did not start the program"; cat "$work/thunar.log"; exit 1; }
expected=$(printf '%s\0' "$work/files/$name" | od -An -c)
actual=$(od -An -c < "$RECORD")
if [ "$expected" != "$actual" ]; then
  echo "the program got other arguments:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1
fi
echo "Thunar started the program with the file's full path; screenshot in $output/thunar-menu.png"
