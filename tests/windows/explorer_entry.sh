#!/usr/bin/env bash
# Explorer's "Pack with Farrowdeck" entry as Windows' own tools see it:
# regsvr32 registers and unregisters Farrowdeck.dll, reg query shows what
# is under HKEY_CURRENT_USER\Software\Classes\*\shell. The library lies in a
# folder with a space and a letter beyond ASCII, as users' folders do.
#   explorer_entry.sh FARROWDECK_DLL WINE64 WINEPREFIX
set -euo pipefail
dll=$1 wine64=$2
export WINEPREFIX=$3 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)

shell='HKCU\Software\Classes\*\shell'
root='HKCU\Software\Classes\*'
foreign="$shell\\Other.Open"
app="$work/Programs/Farrowdeck \xc3\xa9 1.7"
app=$(printf "$app")
mkdir -p "$app"
cp "$dll" "$app/Farrowdeck.dll"

fail() { echo "FAIL: $*"; exit 1; }
windows_path() { "$wine64" winepath -w "$1" | tr -d '\r'; }
# reg writes the OEM code page (437) when its output is no console.
shown() { "$wine64" reg query "$@" 2>/dev/null | tr -d '\r' | iconv -f CP437 -t UTF-8; }
has_key() { "$wine64" reg query "$1" >/dev/null 2>&1; }
register() { "$wine64" regsvr32 /s "$@"; }

library=$(windows_path "$app/Farrowdeck.dll")
folder=${library%\\*}
cleanup() {
    register /u "$library" || true
    "$wine64" reg delete "$foreign" /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

ours="HKEY_CURRENT_USER\\Software\\Classes\\*\\shell\\Farrowdeck.Pack
    (Default)    REG_SZ    Pack with Farrowdeck
    Icon    REG_SZ    $folder\\farrowdeck.exe

HKEY_CURRENT_USER\\Software\\Classes\\*\\shell\\Farrowdeck.Pack\\command
    (Default)    REG_SZ    \"$folder\\farrowdeck.exe\" \"%1\""

# Someone else's verb is there first.
"$wine64" reg add "$foreign" /ve /d "Open with Other" /f >/dev/null
"$wine64" reg add "$foreign\\command" /ve /d 'C:\Other\other.exe "%1"' /f >/dev/null
before=$(shown "$shell" /s)

register "$library" || fail "regsvr32 could not register $library"
after=$(shown "$shell" /s)
echo "$after"
# Exactly our verb and its command beside the other verb.
diff <(shown "$shell\\Farrowdeck.Pack" /s | sed '/^$/{$d}' | sed '1{/^$/d}') <(echo "$ours") ||
    fail "our verb is not what it should be"
diff <(grep -v '^$' <<<"$before") <(grep -v '^$' <<<"$after" | grep -v -F -x -f <(grep -v '^$' <<<"$ours")) ||
    fail "registering changed something besides our verb"

# Registering again changes nothing.
register "$library" || fail "registering a second time failed"
[ "$(shown "$shell" /s)" = "$after" ] || fail "registering twice is not the same as once"

# Unregistering takes our verb away and leaves the other one as it was,
# also when done twice.
register /u "$library" || fail "regsvr32 /u failed"
[ "$(shown "$shell" /s)" = "$before" ] || fail "unregistering left $(shown "$shell" /s)"
register /u "$library" || fail "unregistering what is not there failed"
[ "$(shown "$shell" /s)" = "$before" ] || fail "unregistering twice changed the other verb"

# Alone, our verb takes the keys that registering made with it.
"$wine64" reg delete "$foreign" /f >/dev/null
root_before=no
has_key "$root" && root_before=yes
register "$library"
register /u "$library"
! has_key "$shell\\Farrowdeck.Pack" || fail "our verb is still there"
if [ "$root_before" = no ]; then
    ! has_key "$root" || fail "registering left $(shown "$root" /s)"
fi

# Loaded through its short (8.3) path, as the desktop program's options
# window starts regsvr32, the library still writes the program's full path.
short=$("$wine64" winepath -s "$library" | tr -d '\r')
if [ "$short" != "$library" ]; then
    register "$short"
    diff <(shown "$shell\\Farrowdeck.Pack" /s | sed '/^$/{$d}' | sed '1{/^$/d}') <(echo "$ours") ||
        fail "registered through $short, the verb differs"
    register /u "$short"
else
    echo "(no short path under this Wine: $library)"
fi

# A folder whose name Explorer would change in the command is refused, and
# nothing is written.
percent="$work/100%1 done"
mkdir -p "$percent"
cp "$dll" "$percent/Farrowdeck.dll"
if register "$(windows_path "$percent/Farrowdeck.dll")"; then
    fail "a library in \"$percent\" was registered"
fi
! has_key "$shell\\Farrowdeck.Pack" || fail "the refused registration wrote $(shown "$shell" /s)"
echo "registered, registered again, unregistered; the other verb untouched"
