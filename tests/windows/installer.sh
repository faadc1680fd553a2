#!/usr/bin/env bash
# The installer as a user meets it, under Wine: a silent install needs no
# administrator rights and lands in the user's Programs folder, the
# installed command line packs a file and the set rebuilds, the uninstall
# entry, the option and the Explorer entry are in the registry; the
# uninstaller then takes away every file and key of ours and leaves the
# user's own. A second round installs into a folder of the user's choice.
#   installer.sh SETUP_EXE WINDOWS_APP_DIR WINE64 WINEPREFIX VERSION
set -euo pipefail
setup=$1 app=$2 wine64=$3 version=$5
export WINEPREFIX=$4 WINEDEBUG=-all
# No Linux menu entries for the Start-menu shortcut, and no other home.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Farrowdeck'
options_key='HKCU\Software\Quorvane\Farrowdeck'
vendor_key='HKCU\Software\Quorvane'
verb_key='HKCU\Software\Classes\*\shell\Farrowdeck.Pack'

fail() { echo "FAIL: $*"; exit 1; }
windows_path() { "$wine64" winepath -w "$1" | tr -d '\r'; }
unix_path() { "$wine64" winepath -u "$1" | tr -d '\r'; }
# reg writes the OEM code page (437) when its output is no console.
shown() { "$wine64" reg query "$@" 2>/dev/null | tr -d '\r' | iconv -f CP437 -t UTF-8; }
has_key() { "$wine64" reg query "$1" >/dev/null 2>&1; }
# value KEY NAME: the value's type and data as reg shows them ("REG_SZ
# text"); an empty NAME is the key's default value.
value() {
    if [ -z "$2" ]; then
        shown "$1" /ve | sed -nE 's/^ +\(Default\) +(REG_[A-Z_]+) +(.*)$/\1 \2/p'
    else
        shown "$1" /v "$2" | sed -nE "s/^ +$2 +(REG_[A-Z_]+) +(.*)$/\1 \2/p"
    fi
}
expect_value() {
    local got; got=$(value "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 $2: '$got', expected '$3'"
}
# Waits for the uninstaller, which runs on from a copy of itself in the
# temporary folder after the program that was started has ended.
wait_until() {
    for _ in $(seq 120); do
        "$@" && return 0
        sleep 0.5
    done
    return 1
}

# A failed check leaves no installation behind for the next run.
cleanup() {
    for dir in "${instdir:-}" "$work/MyTools/Farrowdeck"; do
        if [ -f "$dir/uninstall.exe" ]; then
            "$wine64" "$dir/uninstall.exe" /S "_?=$(windows_path "$dir")" || true
            rm -rf "$dir"
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

[ -f "$setup" ] || fail "no installer at $setup"
echo "installer $(basename "$setup"): $(stat -c %s "$setup") bytes"
local_appdata=$("$wine64" cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
start_menu=$(unix_path "$("$wine64" cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
instdir=$(unix_path "$local_appdata\\Programs\\Farrowdeck")
[ ! -e "$instdir" ] || fail "$instdir is there before the install"
vendor_before=no
has_key "$vendor_key" && vendor_before=yes

# What goes in: the build's programs as they are, and the pages.
files=(farrowdeck-cli.exe Farrowdeck.dll README.txt help/Farrowdeck.htm stubL/stub stubW/stub.exe uninstall.exe)
desktop=no
if [ -f "$app/farrowdeck.exe" ]; then
    desktop=yes
    files+=(farrowdeck.exe)
fi

# check_installed DIR: the files, the registry and the command line of an
# installation in DIR.
check_installed() {
    local dir=$1 dir_w
    dir_w=$(windows_path "$dir")
    diff <(printf '%s\n' "${files[@]}" | sort) <(cd "$dir" && find . -type f | sed 's|^\./||' | sort) ||
        fail "the installed files differ from the list above"
    for program in farrowdeck-cli.exe Farrowdeck.dll stubW/stub.exe stubL/stub; do
        cmp "$app/$program" "$dir/$program"
    done
    [ "$desktop" = no ] || cmp "$app/farrowdeck.exe" "$dir/farrowdeck.exe"

    shown "$uninstall_key"
    expect_value "$uninstall_key" DisplayName "REG_SZ Farrowdeck"
    expect_value "$uninstall_key" DisplayVersion "REG_SZ $version"
    expect_value "$uninstall_key" Publisher "REG_SZ Quorvane"
    expect_value "$uninstall_key" InstallLocation "REG_SZ $dir_w"
    expect_value "$uninstall_key" UninstallString "REG_SZ \"$dir_w\\uninstall.exe\""
    expect_value "$uninstall_key" NoModify "REG_DWORD 0x1"
    expect_value "$uninstall_key" NoRepair "REG_DWORD 0x1"
    if [ "$desktop" = yes ]; then
        # The program's icon (its icon group, the first) wherever the shell
        # shows the installation; the shortcut as a parser of .lnk files
        # (lnkinfo, Debian's liblnk-utils) reads it.
        expect_value "$uninstall_key" DisplayIcon "REG_SZ $dir_w\\farrowdeck.exe,0"
        [ -f "$start_menu/Farrowdeck.lnk" ] || fail "no Start-menu shortcut"
        local link; link=$(lnkinfo "$start_menu/Farrowdeck.lnk")
        for field in "Local path" "Icon location"; do
            grep -qxF "$(printf '\t%s\t\t: %s' "$field" "$dir_w\\farrowdeck.exe")" <<<"$(sed -E 's/\t+: /\t\t: /' <<<"$link")" ||
                fail "the shortcut's $field is not $dir_w\\farrowdeck.exe: $(grep -E "Local path|Icon" <<<"$link")"
        done
        grep -qE $'^\tIcon index\t+: 0$' <<<"$link" || fail "the shortcut's icon index is not 0"
        expect_value "$verb_key" Icon "REG_SZ $dir_w\\farrowdeck.exe"
        # The uninstaller shows the program's icon as the installer does.
        icon_of() { wrestool -x --type=14 "$1" >"$work/icon.ico" && icotool -l "$work/icon.ico"; }
        [ -n "$(icon_of "$setup")" ] && [ "$(icon_of "$dir/uninstall.exe")" = "$(icon_of "$setup")" ] ||
            fail "the uninstaller's icon is not the installer's: $(icon_of "$dir/uninstall.exe")"
    else
        expect_value "$uninstall_key" DisplayIcon "REG_SZ $dir_w\\uninstall.exe,0"
    fi
    # The Explorer entry, and the option that says so.
    expect_value "$options_key" addToContextMenu "REG_DWORD 0x1"
    expect_value "$verb_key\\command" "" "REG_SZ \"$dir_w\\farrowdeck.exe\" \"%1\""

    # The installed command line packs a file; the set rebuilds with its
    # own stub and with the command line.
    rm -rf "$work/set" "$work/back" "$work/stub-back"
    mkdir "$work/set" "$work/back" "$work/stub-back"
    head -c 2500000 /dev/urandom >"$work/set/photo.raw"
    (
        cd "$work/set"
        export FARROWDECK_PASSWORD=installer-test
        "$wine64" "$dir/farrowdeck-cli.exe" pack photo.raw --split 1MB
        "$wine64" "$dir/farrowdeck-cli.exe" extract photo.exe -o "$work/back"
        "$wine64" photo.exe --output-dir "$work/stub-back" </dev/null
    )
    cmp "$work/set/photo.raw" "$work/back/photo.raw"
    cmp "$work/set/photo.raw" "$work/stub-back/photo.raw"
}

# check_nothing_of_ours: the registry as it was before the install.
check_nothing_of_ours() {
    for key in "$uninstall_key" "$options_key" "$verb_key"; do
        ! has_key "$key" || fail "$key is still there"
    done
    if [ "$vendor_before" = no ]; then
        ! has_key "$vendor_key" || fail "$vendor_key is still there"
    fi
    [ ! -e "$start_menu/Farrowdeck.lnk" ] || fail "the Start-menu shortcut is still there"
}

# Round 1: the default folder.
"$wine64" "$setup" /S
check_installed "$instdir"
"$wine64" "$instdir/uninstall.exe" /S
wait_until test ! -e "$instdir" || fail "$instdir is still there: $(cd "$instdir" && find .)"
check_nothing_of_ours
echo "round 1: installed into $(windows_path "$instdir"), packed, uninstalled"

# Round 2: a folder the user chose, which holds a file of the user's own.
# (/D= is taken only unquoted, so this path has no space.)
chosen="$work/MyTools/Farrowdeck"
mkdir -p "$chosen"
echo "mine" >"$chosen/notes.txt"
"$wine64" "$setup" /S "/D=$(windows_path "$chosen")"
files+=(notes.txt)
check_installed "$chosen"
"$wine64" "$chosen/uninstall.exe" /S
gone() { ! has_key "$uninstall_key" && [ ! -e "$chosen/uninstall.exe" ] && ! has_key "$options_key"; }
wait_until gone || fail "the uninstaller did not finish"
sleep 1
[ "$(cd "$chosen" && find . -mindepth 1)" = "./notes.txt" ] || fail "left in $chosen: $(cd "$chosen" && find . -mindepth 1)"
check_nothing_of_ours
echo "round 2: installed into $(windows_path "$chosen"), the user's file kept, the rest removed"
