#!/bin/bash
# Packs sets with the command line (OpenSSL's primitives) and reads each with
# sealed_reader.py, which knows only docs/encrypted-sets.md.
set -euo pipefail
cli=$1
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a password, with spaces\n' > "$work/pw"
head -c 200000 /dev/urandom > "$work/photo.tar.gz"
: > "$work/empty"
for args in "--crypt-only" "--split 100K" ; do
    for source in photo.tar.gz empty; do
        out="$work/out-${source}-${args// /}"
        "$cli" pack "$work/$source" --encrypt --password-file "$work/pw" --for linux --quiet --output-dir "$out" $args
        file0=$(ls "$out"/*.exe)
        python3 "$here/sealed_reader.py" "$file0" "$work/pw" "$work/$source"
        # And a flipped byte in the last file is found.
        parts=$(ls "$out" | grep -cE '\.[0-9]+$' || true)
        last=$file0
        [ "$parts" -gt 0 ] && last="${file0%.exe}.$parts"
        python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(-5, 2); b = f.read(1); f.seek(-5, 2); f.write(bytes([b[0] ^ 1]))' "$last"
        if python3 "$here/sealed_reader.py" "$file0" "$work/pw" "$work/$source" 2>/dev/null; then
            echo "a damaged set read as intact" >&2
            exit 1
        fi
    done
done
echo "every set read back from the page's layout"
