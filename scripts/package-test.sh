#!/usr/bin/env bash
# Builds the Debian package from the dev build, installs it on this machine
# with apt-get, and uses the installed programs: farrowdeck-cli packs a
# program from /usr/bin and rebuilds it, and the window program starts
# offscreen. Needs root (or sudo): CI runs it on its throwaway machine.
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
HOME=$work/home QT_QPA_PLATFORM=offscreen timeout 3 farrowdeck >"$work/window.log" 2>&1 || status=$?
[ $status -eq 124 ] || { cat "$work/window.log"; echo "the installed window program ended with $status"; exit 1; }
echo "installed farrowdeck started offscreen"
desktop-file-validate /usr/share/applications/farrowdeck.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.quorvane.Farrowdeck.metainfo.xml >/dev/null
grep -q "/man1/farrowdeck-cli.1" <<<"$(dpkg -L farrowdeck)" || { echo "no man page in the package"; exit 1; }
files=$(dpkg -L farrowdeck)
grep -q '^/usr/lib/farrowdeck/stub' <<<"$files" || { echo "no stub in the package"; exit 1; }
# A test leaves the machine as it found it.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq farrowdeck >/dev/null
echo "the package installs, runs and is removed again"
