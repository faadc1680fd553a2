#!/usr/bin/env bash
# The Farrowdeck icon in the Windows programs, as a tool that parses their
# resources reads it (wrestool and icotool, Debian's icoutils): the icon
# group is resource 1 in farrowdeck.exe and in the stub, holds the sizes
# each is meant to carry, and every image is the picture the Linux desktop
# shows (the hicolor PNGs rendered from the same code), pixel for pixel.
# The installer carries the program's icon too (NSIS gives it its own ID).
#   icons.sh HICOLOR_DIR FARROWDECK_EXE STUB_EXE SETUP_EXE
set -euo pipefail
hicolor=$1 program=$2 stub=$3 setup=$4
for tool in wrestool icotool compare; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check FILE GROUP_NAME SIZES...: GROUP_NAME empty takes the first group.
check() {
    local file=$1 group=$2 name
    shift 2
    local want="$*" listing ico got
    name=$(basename "$file")
    listing=$(wrestool -l "$file")
    if [ -n "$group" ]; then
        grep -q -- "--type=14 --name=$group " <<<"$listing" || { fail "$name: no icon group $group"; echo "$listing"; return; }
    else
        group=$(sed -nE 's/^--type=14 --name=([0-9]+) .*/\1/p' <<<"$listing" | head -1)
        [ -n "$group" ] || { fail "$name: no icon group"; echo "$listing"; return; }
    fi
    ico="$work/$name.ico"
    wrestool -x --type=14 --name="$group" "$file" >"$ico"
    got=$(icotool -l "$ico" | sed -nE 's/.*--width=([0-9]+) --height=\1 --bit-depth=32 .*/\1/p' | sort -n | xargs)
    [ "$got" = "$want" ] || fail "$name: icon sizes '$got' (32 bits each), expected '$want'"
    mkdir -p "$work/$name"
    icotool -x -o "$work/$name" "$ico"
    local image size reference differing
    for image in "$work/$name"/*.png; do
        size=$(identify -format '%w' "$image")
        reference="$hicolor/${size}x${size}/apps/farrowdeck.png"
        if [ -f "$reference" ]; then
            differing=$(compare -metric AE "$image" "$reference" null: 2>&1) || true
            [ "$differing" = 0 ] || fail "$name: the $size-pixel image differs from $reference in $differing pixels"
        else
            # No hicolor size to hold it against: at least a picture.
            [ "$(convert "$image" -format '%[fx:maxima.a]' info:)" = 1 ] || fail "$name: the $size-pixel image is empty"
        fi
    done
    echo "$name: icon group $group, sizes $got, $(stat -c %s "$ico") bytes as an icon file"
}

check "$program" 1 16 20 24 32 40 48 64 256
check "$stub" 1 16 32 48
check "$setup" "" 16 20 24 32 40 48 64 256
echo "stub: $(stat -c %s "$stub") bytes"
[ "$failures" = 0 ]
