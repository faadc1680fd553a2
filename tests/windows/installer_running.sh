#!/usr/bin/env bash
# The installer and the uninstaller with the desktop program running, under
# Wine on a private Xvfb, in a prefix of this test's own:
#  1. installed, farrowdeck.exe started from the installation: the
#     uninstaller run silently ends with a failure and leaves every file and
#     the uninstall entry; run interactively it asks for the program to be
#     closed (Retry/Cancel, screenshot), and Cancel changes nothing either.
#  2. the installer run again over the running copy: the same, nothing
#     replaced.
#  3. the program closed: the installer runs over the installation and ends
#     with 0; a file the uninstaller cannot remove keeps it and its entry
#     (exit 2); then it ends with 0 and nothing of ours is left.
# On the way, a screenshot of the main window with its title bar and icon.
#   installer_running.sh SETUP_EXE WINE64 WINEPREFIX OUTPUT
set -euo pipefail
setup=$1 wine64=$2 output=$4
export WINEPREFIX=$3 WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
unset WAYLAND_DISPLAY
mkdir -p "$output"
rm -f "$output"/*.png
work=$(mktemp -d)
xvfb_pid= program_pid=

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Farrowdeck'
fail() { echo "FAIL: $*"; exit 1; }
windows_path() { "$wine64" winepath -w "$1" | tr -d '\r'; }
unix_path() { "$wine64" winepath -u "$1" | tr -d '\r'; }
has_key() { "$wine64" reg query "$1" >/dev/null 2>&1; }
shot() { sleep 1.5; import -window root "$output/$1.png"; }

stop_program() {
    if [ -n "$program_pid" ]; then
        "$wine64" taskkill /F /IM farrowdeck.exe >/dev/null 2>&1 || kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=
    fi
}
cleanup() {
    stop_program
    if [ -n "${instdir:-}" ] && [ -f "$instdir/uninstall.exe" ]; then
        "$wine64" "$instdir/uninstall.exe" /S "_?=$(windows_path "$instdir")" || true
        rm -rf "$instdir"
    fi
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh installs it)"
done
source "$(dirname "$0")/../private_xvfb.sh"
start_private_xvfb "$work"

# The uninstaller run in place (_?=) ends with its own exit code; started
# plainly it hands over to a copy of itself and ends with 0 at once.
uninstall_in_place() { "$wine64" "$instdir/uninstall.exe" "$@" "_?=$(windows_path "$instdir")"; }
# Waits until a window whose name matches appears (xdotool's search).
wait_window() {
    for _ in $(seq 150); do
        xdotool search --name "$1" 2>/dev/null | head -1 | grep . && return 0
        sleep 0.2
    done
    return 1
}
# Every file of the installation, with its content's digest.
snapshot() { (cd "$instdir" && find . -type f -exec sha256sum {} + | sort -k2); }
# The installed program in a Wine desktop of its own (the prefix's default
# desktop has no display: it was made without one), which also draws the
# title bar and its icon, the class icon from the program's resources.
desktop=fdrunning
start_program() {
    "$wine64" explorer "/desktop=$desktop,1024x768" "$(windows_path "$instdir/farrowdeck.exe")" \
        >>"$work/program.log" 2>&1 &
    program_pid=$!
    desktop_window=$(wait_window "^$desktop - Wine desktop") || fail "no Wine desktop: $(cat "$work/program.log")"
    # The desktop shows before the program's window is drawn into it.
    for _ in $(seq 60); do
        sleep 0.25
        import -window root "$work/screen.png"
        [ "$(convert "$work/screen.png" -format '%[fx:maxima.r > 0.5]' info:)" = 1 ] && return 0
    done
    fail "farrowdeck.exe showed no window: $(cat "$work/program.log")"
}
# Runs the uninstaller in place, interactively, in the program's desktop;
# its exit code lands in $work/status (a batch file waits for it).
uninstall_shown() {
    rm -f "$work/status"
    printf '@start "" /wait "%s" "_?=%s"\r\n@echo %%ERRORLEVEL%% >"%s"\r\n' "$(windows_path "$instdir/uninstall.exe")" \
        "$(windows_path "$instdir")" "$(windows_path "$work/status")" >"$work/uninstall.bat"
    "$wine64" explorer "/desktop=$desktop" cmd /c "$(windows_path "$work/uninstall.bat")" >>"$work/uninstaller.log" 2>&1 &
}
# Waits until the screen differs from $work/screen.png.
wait_screen_change() {
    for _ in $(seq 240); do
        sleep 0.25
        import -window root "$work/now.png"
        [ "$(compare -metric AE "$work/screen.png" "$work/now.png" null: 2>&1 || true)" != 0 ] && return 0
    done
    return 1
}

local_appdata=$("$wine64" cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
instdir=$(unix_path "$local_appdata\\Programs\\Farrowdeck")
[ ! -e "$instdir" ] || fail "$instdir is there before the install"
"$wine64" "$setup" /S
[ -f "$instdir/farrowdeck.exe" ] || fail "the installer put no farrowdeck.exe in $instdir"
before=$(snapshot)

# ---- 1. the uninstaller with the program running ----
start_program
status=0
uninstall_in_place /S || status=$?
[ "$status" -ne 0 ] || fail "the silent uninstaller ended with 0 while Farrowdeck ran"
has_key "$uninstall_key" || fail "the uninstall entry went while Farrowdeck ran"
[ "$(snapshot)" = "$before" ] || fail "the silent uninstaller changed the installation: $(diff <(echo "$before") <(snapshot))"
echo "silent uninstaller, program running: exit $status, nothing removed"

# Interactive: the question (a screenshot); Cancel leaves it all.
shot 01-main-window-with-its-icon
import -window root "$work/screen.png"
uninstall_shown
wait_screen_change || fail "the uninstaller asked nothing"
[ ! -e "$work/status" ] || fail "the uninstaller ended ($(cat "$work/status")) without a question"
shot 02-uninstaller-asks-to-close-farrowdeck
xdotool windowfocus --sync "$desktop_window" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 240); do [ -s "$work/status" ] && break; sleep 0.25; done
status=$(tr -d '\r\n ' <"$work/status" 2>/dev/null) || fail "the uninstaller did not end after Cancel"
[ -n "$status" ] && [ "$status" != 0 ] || fail "the uninstaller ended with '$status' after Cancel"
has_key "$uninstall_key" || fail "the uninstall entry went after Cancel"
[ "$(snapshot)" = "$before" ] || fail "Cancel in the uninstaller changed the installation"
echo "uninstaller, program running, Cancel: exit $status, nothing removed"

# ---- 2. the installer over the running program ----
status=0
"$wine64" "$setup" /S || status=$?
[ "$status" -ne 0 ] || fail "the silent installer ended with 0 over a running Farrowdeck"
[ "$(snapshot)" = "$before" ] || fail "the installer changed the installation while Farrowdeck ran"
echo "silent installer, program running: exit $status, nothing replaced"

# ---- 3. the program closed ----
stop_program
"$wine64" "$setup" /S || fail "the installer over a closed Farrowdeck failed"
[ "$(snapshot)" = "$before" ] || fail "a second install of the same build changed the files"

# A file of ours that cannot be removed (here a folder stands at its name):
# the uninstaller says so with 2 and keeps itself and its entry.
rm "$instdir/help/Farrowdeck.htm"
mkdir "$instdir/help/Farrowdeck.htm"
touch "$instdir/help/Farrowdeck.htm/kept"
status=0
uninstall_in_place /S || status=$?
[ "$status" -ne 0 ] || fail "the uninstaller ended with 0 though a file stayed"
has_key "$uninstall_key" || fail "the uninstall entry went though a file stayed"
[ -f "$instdir/uninstall.exe" ] || fail "the uninstaller went though a file stayed"
rm -r "$instdir/help/Farrowdeck.htm"
echo "a file that stays: exit $status, the uninstaller and its entry kept"

status=0
uninstall_in_place /S || status=$?
[ "$status" -eq 0 ] || fail "the uninstaller ended with $status with Farrowdeck closed"
! has_key "$uninstall_key" || fail "the uninstall entry is still there"
# Run in place, the uninstaller cannot remove itself: that file alone stays.
left=$(cd "$instdir" && find . -mindepth 1)
[ "$left" = "./uninstall.exe" ] || fail "left in $instdir: $left"
rm -rf "$instdir"
echo "program closed: installed over, uninstalled, nothing left"
