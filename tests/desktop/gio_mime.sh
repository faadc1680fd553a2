#!/usr/bin/env bash
# Registering the file-manager entries, and installing the program's own
# desktop entry, never make Farrowdeck the default program for any type: GIO
# (what GNOME Files, Nemo and Caja ask) names the same defaults before and
# after, in private data and configuration folders. As a check that this
# test sees what a user would, the "Open With" entry of earlier versions is
# planted first: GIO takes it as the default for text files, and registering
# takes it away again.
# Usage: gio_mime.sh REGISTRAR DESKTOP_FILE
set -euo pipefail
registrar=$1
desktop_file=$2
for tool in gio update-desktop-database desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_DATA_DIRS=$work/system:/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$work/system/applications" "$work/app"
program=$work/app/farrowdeck
printf '#!/bin/sh\n' > "$program" && chmod 755 "$program"

types="text/plain text/markdown application/json application/octet-stream application/pdf
       image/png application/x-executable application/x-ms-dos-executable application/zip"
defaults() {
  update-desktop-database "$XDG_DATA_HOME/applications" "$work/system/applications"
  for type in $types; do
    printf '%s: ' "$type"
    gio mime "$type" | sed -n 1p
  done
}

before=$(defaults)
# The program's own entry, as installed.
desktop-file-validate "$desktop_file"
cp "$desktop_file" "$work/system/applications/"
installed=$(defaults)

# The entry of earlier versions: named text/plain, and so took text files.
cat > "$XDG_DATA_HOME/applications/farrowdeck-pack.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Pack with Farrowdeck
Exec="$program" %f
MimeType=application/octet-stream;text/plain;
X-Farrowdeck-Registrar=true
ENTRY
planted=$(defaults)
if ! grep -q 'text/plain: .*farrowdeck-pack.desktop' <<<"$planted"; then
  echo "GIO in this test does not see entries in the private data folder:"; echo "$planted"; exit 1
fi

"$registrar" --register --silent -- "$program"
registered=$(defaults)

status=0
for state in installed registered; do
  if [ "${!state}" != "$before" ]; then
    echo "defaults changed once $state:"; diff <(echo "$before") <(echo "${!state}") || true; status=1
  fi
done
if grep -i farrowdeck <<<"$registered"; then
  echo "Farrowdeck became a default program"; status=1
fi
[ $status -eq 0 ] && { echo "defaults unchanged:"; echo "$before"; }
exit $status
