#!/bin/bash
# Writes the golden sets listed in sets.tsv from their sources with the
# command line in BIN (a build's bin/ folder). Run it only when the way sets
# are written changes on purpose: the files it writes are what every later
# build is held to.
#   make-golden.sh BIN
set -eu
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

while IFS=$'\t' read -r folder source password via split system; do
    case $folder in '#'*|'') continue ;; esac
    if [ "$system" = linux ]; then stub=$bin/stubL/stub; else stub=$bin/stubW/stub.exe; fi
    stubLength=$(stat -c %s "$stub")
    stem=${source%.*}
    out=$work/$folder
    mkdir -p "$out"
    args=(pack "$here/$folder/source/$source" -o "$out" --for "$system" --quiet)
    if [ "$split" = crypt-only ]; then
        args+=(--crypt-only)
    else
        # File 0 is the stub and `split` bytes more, whatever the stub's length.
        args+=(--split $((stubLength + split)))
    fi
    case $via in
    file) printf '%s\n' "$password" >"$work/password"; args+=(--password-file "$work/password") ;;
    stdin) args+=(--password-stdin) ;;
    variable) export FARROWDECK_PASSWORD=$password ;;
    none) args+=(--no-password) ;;
    esac
    printf '%s\n' "$password" | "$bin/farrowdeck-cli" "${args[@]}"
    unset FARROWDECK_PASSWORD

    rm -f "$here/$folder/file0.tail" "$here/$folder/checksums" "$here/$folder/$stem".[0-9]*
    tail -c +$((stubLength + 1)) "$out/$stem.exe" >"$here/$folder/file0.tail"
    for part in "$out/$stem".[0-9]*; do
        [ -e "$part" ] && cp "$part" "$here/$folder/"
    done
    # Every line but file 0's, which changes with the stub.
    grep -v "  $stem\.exe\$" "$out/$stem.sha256" >"$here/$folder/checksums"
done <"$here/sets.tsv"
