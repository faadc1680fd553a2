#!/usr/bin/env bash
# The Windows zip as a user meets it: made by CPack in the Windows build,
# unpacked into a fresh folder, and what it holds packs a file and rebuilds
# it under Wine (with the Windows stub too).
#   windows_zip.sh WINDOWS_BUILD_DIR WINE64 WINEPREFIX
set -euo pipefail
build=$1 wine64=$2
export WINEPREFIX=$3 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/farrowdeck-*-windows-x64.zip)
python3 -m zipfile -e "$zip" "$work/unpacked"
top=$(ls "$work/unpacked")
app=$work/unpacked/$top
files=(farrowdeck-cli.exe Farrowdeck.dll stubW/stub.exe stubL/stub help/Farrowdeck.htm README.txt)
# The desktop program, when the build makes it.
[ -f "$build/bin/farrowdeck.exe" ] && files+=(farrowdeck.exe)
for file in "${files[@]}"; do
    [ -f "$app/$file" ] || { echo "the zip lacks $file"; exit 1; }
done
# The quick start and the README speak of Windows: PowerShell to check a
# set by hand, strong encryption beside the classic password.
grep -q Get-FileHash "$app/help/Farrowdeck.htm" && ! grep -q "chmod +x" "$app/help/Farrowdeck.htm" ||
    { echo "the zip's quick start is not the Windows page"; exit 1; }
grep -q -- --encrypt "$app/README.txt" || { echo "README.txt does not tell of --encrypt"; exit 1; }
# The programs are the build's, byte for byte.
for file in farrowdeck-cli.exe Farrowdeck.dll farrowdeck.exe; do
    [ ! -f "$build/bin/$file" ] || cmp "$build/bin/$file" "$app/$file"
done
case $top in farrowdeck-*-windows-x64) ;; *) echo "unexpected top folder $top"; exit 1 ;; esac

mkdir "$work/set" "$work/back"
head -c 2500000 /dev/urandom > "$work/set/photo.raw"
cd "$work/set"
FARROWDECK_PASSWORD=zip-test "$wine64" "$app/farrowdeck-cli.exe" pack photo.raw --split 1MB
FARROWDECK_PASSWORD=zip-test "$wine64" "$app/farrowdeck-cli.exe" verify photo.exe
FARROWDECK_PASSWORD=zip-test "$wine64" "$app/farrowdeck-cli.exe" extract photo.exe -o "$work/back"
cmp photo.raw "$work/back/photo.raw"
# The set's own program, the stub the zip carries, rebuilds it as well.
mkdir "$work/stub-back"
FARROWDECK_PASSWORD=zip-test "$wine64" photo.exe --output-dir "$work/stub-back" </dev/null
cmp photo.raw "$work/stub-back/photo.raw"
echo "zip $(basename "$zip"): $(stat -c %s "$zip") bytes; packed and rebuilt with what it holds"
