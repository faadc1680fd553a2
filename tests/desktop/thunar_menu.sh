#!/usr/bin/env bash
# Thunar, installed from Debian and started under Xvfb, shows "Pack with
# Farrowdeck" in a file's right-click menu once the registrar has run, and
# not in a folder's; the entry starts the program with the file's full
# path, whatever the name holds. The program is a recorder that writes its
# arguments down. Then the program goes away (as when it is uninstalled
# without unregistering): the entry, clicked again, removes every entry of
# ours and says why through notify-send (a recorder here too).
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
export RECORD=$work/record NOTIFIED=$work/notified

program="$work/app dir/it's \$here/farrowdeck"
mkdir -p "$(dirname "$program")"
cat > "$program" <<'SCRIPT'
#!/bin/sh
printf '%s\0' "$@" > "$RECORD.part" && mv "$RECORD.part" "$RECORD"
SCRIPT
chmod 755 "$program"
mkdir -p "$work/bin"
cat > "$work/bin/notify-send" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" > "$NOTIFIED.part" && mv "$NOTIFIED.part" "$NOTIFIED"
SCRIPT
chmod 755 "$work/bin/notify-send"
export PATH="$work/bin:$PATH"
"$registrar" --register --silent -- "$program"
ours=$("$registrar" --query -- "$program" | sed 's/^[a-z ]*: //; s/ ([^)]*)$//')

name="it's \"q\" \$x \\ \`y\` 日本.txt"
folder="a folder"
mkdir -p "$work/files/$folder"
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

source "$(dirname "$0")/../private_xvfb.sh"
start_private_xvfb "$work"

# Thunar on the file opens its folder with the file selected.
dbus-run-session -- bash -c '
  set -u
  file=$1 work=$2 driver=$3 screenshot=$4 name=$5 folder=$6 program=$7
  thunar "$file" >"$work/thunar.log" 2>&1 &
  thunar_pid=$!
  trap "kill $thunar_pid 2>/dev/null || true" EXIT
  /usr/bin/python3 "$driver" first "$screenshot" "$name" "$folder" || exit 1
  for _ in $(seq 100); do [ -e "$RECORD" ] && break; sleep 0.1; done
  [ -e "$RECORD" ] || { echo "the entry did not start the program"; cat "$work/thunar.log"; exit 1; }
  # The program is uninstalled without unregistering; the entry is
  # clicked once more.
  mv "$program" "$program.gone"
  /usr/bin/python3 "$driver" again "$name" || exit 1
  for _ in $(seq 100); do [ -e "$NOTIFIED" ] && break; sleep 0.1; done
' sh "$work/files/$name" "$work" "$(dirname "$0")/thunar_menu.py" "$output/thunar-menu.png" "$name" "$folder" \
  "$program" 2> >(grep -v '^dbus-daemon\|fd limit\|SpiRegistry' >&2)

expected=$(printf '%s\0' "$work/files/$name" | od -An -c)
actual=$(od -An -c < "$RECORD")
if [ "$expected" != "$actual" ]; then
  echo "the program got other arguments:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1
fi
echo "Thunar started the program with the file's full path; screenshot in $output/thunar-menu.png"

[ -e "$NOTIFIED" ] || { echo "the entry of a program that is gone told nobody"; cat "$work/thunar.log"; exit 1; }
grep -qF "$program is no longer there" "$NOTIFIED" || { echo "notified:"; cat "$NOTIFIED"; exit 1; }
status=0
while IFS= read -r entry; do
  if [ "$entry" = "$XDG_CONFIG_HOME/Thunar/uca.xml" ]; then
    if [ -e "$entry" ] && grep -q farrowdeck-pack-with-farrowdeck "$entry"; then
      echo "our action is still in $entry"; status=1
    fi
  elif [ -e "$entry" ]; then
    echo "$entry is still there"; status=1
  fi
done <<<"$ours"
[ "$("$registrar" --query -- "$program" >/dev/null; echo $?)" = 3 ] || { echo "the registrar still finds entries"; status=1; }
# The folders made for the entries went with them; Thunar's own, which it
# filled while it ran, stays.
for folder in "$XDG_DATA_HOME/nemo" "$XDG_DATA_HOME/kio" "$XDG_DATA_HOME/farrowdeck" "$XDG_CONFIG_HOME/caja"; do
  [ ! -e "$folder" ] || { echo "$folder, made for an entry, is still there"; status=1; }
done
[ $status -eq 0 ] && echo "with the program gone, the entry removed every entry of ours and said why"
exit $status
