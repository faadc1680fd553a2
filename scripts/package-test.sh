#!/usr/bin/env bash
# Builds the Debian package from the dev build, checks it with lintian
# (any error or warning fails), installs it on this machine with apt-get,
# and uses the installed programs: farrowdeck-cli packs a program from
# /usr/bin and rebuilds it, the window program starts offscreen and says
# what it needs without a display, the programs carry Debian's hardening,
# and a context-menu entry that outlives the package removes itself. Needs
# root (or sudo): CI runs it on its throwaway machine.
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/dev/CMakeCache.txt)

rm -f build/dev/farrowdeck_*.deb
(cd build/dev && cpack -G DEB >/dev/null)
deb=$(ls build/dev/farrowdeck_*.deb)
echo "built $deb"
control=$(dpkg-deb --field "$deb" Depends Recommends)
echo "$control"
grep -q '^Depends:.*xdg-utils' <<<"$control" || { echo "the package does not depend on xdg-utils"; exit 1; }
grep -q '^Depends:.*libqt6widgets6' <<<"$control" || { echo "no Qt library among the dependencies"; exit 1; }

# Debian's own check of the package: no error and no warning (overrides
# in the package say why where a tag does not apply); information is shown.
command -v lintian >/dev/null || { echo "missing lintian (scripts/install-deps.sh test installs it)"; exit 1; }
lintian_status=0
lintian_log=$(lintian -E -I --fail-on error,warning "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$lintian_log" || true
[ $lintian_status -eq 0 ] || { echo "lintian found errors or warnings in $deb"; exit 1; }
echo "lintian: no error, no warning"

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$(command -v farrowdeck-cli)" = /usr/bin/farrowdeck-cli ] || { echo "farrowdeck-cli is not on the PATH"; exit 1; }
[ "$(farrowdeck-cli --version)" = "farrowdeck-cli $version" ]
mkdir -p "$work/set" "$work/out"
printf 'secret\n' | farrowdeck-cli pack /usr/bin/bash --split 200K -o "$work/set" -q --password-stdin
printf 'secret\n' | farrowdeck-cli extract "$work/set/bash.exe" -o "$work/out" -q --password-stdin
cmp /usr/bin/bash "$work/out/bash"
echo "installed farrowdeck-cli packed and rebuilt /usr/bin/bash ($(ls "$work/set" | wc -l) files)"

[ "$(QT_QPA_PLATFORM=offscreen farrowdeck --version)" = "farrowdeck $version" ]
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" farrowdeck >"$work/nodisplay.log" 2>&1 ||
  status=$?
if [ $status -ne 1 ] || ! grep -q "needs a graphical display" "$work/nodisplay.log"; then
  cat "$work/nodisplay.log"; echo "without a display the installed window program ended with $status"; exit 1
fi
status=0
HOME=$work/home QT_QPA_PLATFORM=offscreen timeout 3 farrowdeck >"$work/window.log" 2>&1 || status=$?
[ $status -eq 124 ] || { cat "$work/window.log"; echo "the installed window program ended with $status"; exit 1; }
echo "installed farrowdeck started offscreen"
desktop-file-validate /usr/share/applications/farrowdeck.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.quorvane.Farrowdeck.metainfo.xml >/dev/null
files=$(dpkg -L farrowdeck)
for page in farrowdeck farrowdeck-cli; do
  grep -qx "/usr/share/man/man1/$page.1.gz" <<<"$files" || { echo "no compressed man page $page.1"; exit 1; }
  man -l /usr/share/man/man1/$page.1.gz >/dev/null 2>&1 || [ ! -x /usr/bin/man ] || { echo "man cannot read $page.1"; exit 1; }
done
grep -q '^/usr/lib/farrowdeck/stub' <<<"$files" || { echo "no stub in the package"; exit 1; }
head -1 /usr/share/doc/farrowdeck/copyright | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "the copyright file is not machine-readable"; exit 1; }
[ "$(gzip -dc /usr/share/doc/farrowdeck/changelog.Debian.gz | sed -n '1s/^farrowdeck (\([^)]*\)).*/\1/p')" = \
  "$(dpkg-deb --field "$deb" Version)" ] || { echo "changelog.Debian.gz does not name the package's version"; exit 1; }

# Debian's hardening in the installed programs: fortified functions and the
# stack protector in use, full RELRO (read-only after relocation, and every
# symbol bound at start). The Linux stub is static, as it must be.
for program in farrowdeck farrowdeck-cli farrowdeck-shellext; do
  path=/usr/lib/farrowdeck/$program
  symbols=$(readelf --dyn-syms -W "$path")
  grep -q ' __stack_chk_fail' <<<"$symbols" || { echo "$program: no stack protector"; exit 1; }
  grep -Eq ' __[a-z_0-9]+_chk(@|$| )' <<<"$symbols" || { echo "$program: no fortified function"; exit 1; }
  readelf -lW "$path" | grep -q GNU_RELRO || { echo "$program: no RELRO"; exit 1; }
  readelf -dW "$path" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || { echo "$program: not BIND_NOW"; exit 1; }
done
readelf -lW /usr/lib/farrowdeck/stubL/stub | grep -q INTERP && { echo "the Linux stub is not static"; exit 1; }
echo "the installed programs are hardened; the Linux stub is static"

# The package removed without unregistering first: the entries it left
# for a user remove themselves the next time one is used, and say why
# (here on standard error: there is no notify-send in PATH).
user=$work/entries-home
export_home=(HOME="$user" XDG_DATA_HOME="$user/data" XDG_CONFIG_HOME="$user/config" XDG_CONFIG_DIRS="$work/none")
env "${export_home[@]}" /usr/lib/farrowdeck/farrowdeck-shellext --register --silent /usr/lib/farrowdeck/farrowdeck
script="$user/data/nautilus/scripts/Pack with Farrowdeck"
[ -x "$script" ] || { echo "the registrar wrote no script"; exit 1; }
# A test leaves the machine as it found it.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq farrowdeck >/dev/null
status=0
(cd /usr/bin && env -i "${export_home[@]}" PATH=/nonexistent:/usr/bin:/bin /bin/sh "$script" bash) \
  >"$work/entry.log" 2>&1 || status=$?
if [ $status -ne 1 ] || ! grep -q "/usr/lib/farrowdeck/farrowdeck is no longer there" "$work/entry.log"; then
  cat "$work/entry.log"; echo "the entry of the removed program ended with $status"; exit 1
fi
left=$(find "$user" -type f)
[ -z "$left" ] || { echo "entries left behind:"; echo "$left"; exit 1; }
echo "the package installs, runs and is removed again; its entries then remove themselves"
