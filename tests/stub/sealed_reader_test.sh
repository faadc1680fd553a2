#!/bin/bash
# Packs sets with the command line (OpenSSL's primitives) and reads each with
# sealed_reader.py, which knows only docs/encrypted-sets.md: sets for Linux
# and for Windows, those for Windows also signed with osslsigncode after
# their checksum file was written, and headers whose scrypt parameters
# readers must refuse.
set -euo pipefail
cli=$1
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reader() { python3 "$here/sealed_reader.py" "$@"; }
# Flips the byte at offset $2 of file $1 (negative: from the end).
flip() {
    python3 -c 'import sys
f = open(sys.argv[1], "r+b"); at = int(sys.argv[2])
f.seek(at, 0 if at >= 0 else 2); b = f.read(1); f.seek(-1, 1); f.write(bytes([b[0] ^ 1]))' "$1" "$2"
}
refused() {  # the reader must fail, saying $1
    local said
    if said=$(reader "${@:2}" 2>&1); then
        echo "read as intact: ${*:2}" >&2
        exit 1
    fi
    grep -q -- "$1" <<<"$said" || { echo "expected \"$1\", got: $said" >&2; exit 1; }
}
printf 'a password, with spaces\n' > "$work/pw"
head -c 200000 /dev/urandom > "$work/photo.tar.gz"
: > "$work/empty"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Farrowdeck Test Publisher" -addext extendedKeyUsage=codeSigning 2>/dev/null

for args in "--crypt-only" "--split 100K"; do
    for source in photo.tar.gz empty; do
        out="$work/out-${source}-${args// /}"
        "$cli" pack "$work/$source" --encrypt --password-file "$work/pw" --for linux --quiet --output-dir "$out" $args
        file0=$(ls "$out"/*.exe)
        reader "$file0" "$work/pw" "$work/$source"
        # And a flipped byte in the last file's stream is found (the
        # checksum file says so first; without it, a tag).
        parts=$(ls "$out" | grep -cE '\.[0-9]+$' || true)
        last=$file0
        [ "$parts" -gt 0 ] && last="${file0%.exe}.$parts"
        flip "$last" -5
        refused "damaged" "$file0" "$work/pw" "$work/$source"
        mv "${file0%.exe}.sha256" "$work/sums"
        refused "does not authenticate" "$file0" "$work/pw" "$work/$source"
        mv "$work/sums" "${file0%.exe}.sha256"
        flip "$last" -5
    done
done

# A set for Windows signed after its checksum file was written: the
# signature is set apart, and file 0's line is met by its bytes from before
# the signing. A flipped byte of the data is damage; one of the signature is
# not the set's.
for args in "--crypt-only" "--split 100K"; do
    out="$work/signed-${args// /}"
    "$cli" pack "$work/photo.tar.gz" --encrypt --password-file "$work/pw" --for windows --quiet --output-dir "$out" $args
    file0="$out/photo.tar.exe"
    reader "$file0" "$work/pw" "$work/photo.tar.gz"
    read -r _ packed < <(reader --extent "$file0")
    osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 -in "$file0" -out "$work/signed.exe" >/dev/null
    mv "$work/signed.exe" "$file0"
    read -r _ after < <(reader --extent "$file0")
    [ "$after" = "$packed" ] || { echo "P is $after after signing, $packed before" >&2; exit 1; }
    [ "$(stat -c %s "$file0")" -gt "$packed" ] || { echo "nothing was appended" >&2; exit 1; }
    said=$(reader "$file0" "$work/pw" "$work/photo.tar.gz")
    grep -q "photo.tar.exe was signed after packing" <<<"$said" || { echo "not told signed: $said" >&2; exit 1; }
    # What the page says, the program does too.
    said=$(FARROWDECK_PASSWORD=$(head -1 "$work/pw") "$cli" verify "$file0")
    grep -q "photo.tar.exe was signed after packing; its content matches photo.tar.sha256" <<<"$said" ||
        { echo "the program said: $said" >&2; exit 1; }
    flip "$file0" -100
    reader "$file0" "$work/pw" "$work/photo.tar.gz" >/dev/null
    flip "$file0" -100
    flip "$file0" $((packed - 1))
    refused "photo.tar.exe is damaged" "$file0" "$work/pw" "$work/photo.tar.gz"
    flip "$file0" $((packed - 1))
done

# Headers that ask for scrypt parameters out of the page's bounds: the page's
# reader and the program both refuse them before any key is derived.
out="$work/out-photo.tar.gz---crypt-only"
file0="$out/photo.tar.exe"
read -r s _ < <(reader --extent "$file0")
rm -f "$out/photo.tar.sha256"
# log2 N, r, p as stored at header offsets 10, 12, 16.
# Each row breaks one bound: N < 2^(16 r) alone (16 1 1), log2 N, r, p below
# or above their range, the memory alone (20 8 1), the work alone
# (20 4 1048572), and more than one.
for row in "16 1 1" "32 2 1" "0 8 1" "63 8 1" "17 0 1" "17 8 0" "20 8 1" "20 4 1048572" "27 1 1"; do
    read -r log_n r p <<<"$row"
    cp "$file0" "$work/hostile.exe"
    python3 -c 'import struct, sys
f = open(sys.argv[1], "r+b"); s = int(sys.argv[2])
f.seek(s + 10); f.write(bytes([int(sys.argv[3])]))
f.seek(s + 12); f.write(struct.pack("<II", int(sys.argv[4]), int(sys.argv[5])))' "$work/hostile.exe" "$s" $log_n $r $p
    refused "out of range" "$work/hostile.exe" "$work/pw" "$work/photo.tar.gz"
    if said=$(FARROWDECK_PASSWORD=x "$cli" verify "$work/hostile.exe" 2>&1); then
        echo "the program took log2 N $log_n, r $r, p $p" >&2
        exit 1
    fi
    grep -q "key derivation or chunk sizes out of range" <<<"$said" || { echo "log2 N $log_n, r $r, p $p: $said" >&2; exit 1; }
done
# Just inside the bounds: N = 2^15 with r = 1 is allowed (and derives).
cp "$file0" "$work/inside.exe"
python3 -c 'import struct, sys
f = open(sys.argv[1], "r+b"); s = int(sys.argv[2])
f.seek(s + 10); f.write(bytes([15])); f.seek(s + 12); f.write(struct.pack("<II", 1, 1))' "$work/inside.exe" "$s"
refused "chunk 0 does not authenticate" "$work/inside.exe" "$work/pw" "$work/photo.tar.gz"
if said=$(FARROWDECK_PASSWORD=x "$cli" verify "$work/inside.exe" 2>&1) || ! grep -q "wrong password" <<<"$said"; then
    echo "N = 2^15, r = 1: $said" >&2
    exit 1
fi
echo "every set read back from the page's layout"
