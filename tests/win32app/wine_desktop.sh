#!/usr/bin/env bash
# farrowdeck.exe driven for real under Wine: a Wine desktop on a private
# Xvfb, typed into with xdotool as a person would, and read back by
# window_list.exe (each window's class and caption, each control's text,
# enabled state and focus). A screenshot of every window lands in OUTPUT.
#
#  1. Started with a file argument (a name with a space, in the Windows
#     form): the name arrives without quotes and the focus is in the
#     password box. A password is typed, "Custom" ticked (the list greys,
#     the size box and the unit box come alive and take the focus), 1 and MB
#     chosen, GO pressed; the summary shows the figures; Enter accepts it;
#     the folder is typed into the system's folder chooser ("Split to :").
#     The set on disk is byte for byte the one the Linux farrowdeck-cli
#     packs from the same inputs (--for windows), and it rebuilds the file.
#  2. Started without an argument, GO gives "Please fill file name" and the
#     focus goes back to the file name box; a folder as the file name ends
#     in the error box captioned "Farrowdeck", its message ended by ".".
#  3. "Don't split, crypt only" greys the whole group and leaves the focus;
#     a large file's run shows the progress window, Esc (Cancel) pressed
#     while the run writes stops it between blocks, nothing is left in the
#     output folder, and the main window is back with its inputs.
#  4. The menu leads to the options window (opening it and Cancel store
#     nothing in the registry, OK stores the three choices) and to the
#     About window (closed and shown again).
# Usage: wine_desktop.sh PREFIX WINE64 APPDIR WINDOW_LIST OUTPUT
# (APPDIR holds farrowdeck.exe, farrowdeck-cli and stubW\stub.exe.)
set -euo pipefail
prefix=$1 wine64=$2 appdir=$3 window_list=$4 output=$5

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset FARROWDECK_PASSWORD WAYLAND_DISPLAY
mkdir -p "$output"
rm -f "$output"/*.png

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/desktop_driver.sh"
start_display

# The main window's controls.
fnEdit=100 passEdit=102 customChk=106 splitSizeEdit=107 unitCombo=108 spzList=109 goBtn=110

# ---- 1. the whole road, and the set against the command line's ----
mkdir -p "$work/in" "$work/out" "$work/cli" "$work/rebuilt"
source_file="$work/in/field notes.bin"
head -c 3000000 /dev/urandom >"$source_file"
password='pass word 1'
start_program fdgui1 "$(winpath "$source_file")"
main='^window class=TformMain .*caption=Farrowdeck [0-9]'
wait_for "$main" "the main window"
expect "$(control $fnEdit)focus=0 text=$(winpath "$source_file" | sed 's/[\\.]/\\&/g')$" \
  "the file argument is the file name, without its quotes"
# The window may be listed before the system has made it active and given
# its control the focus: wait for the focus, do not sample it once.
wait_for "$(control $passEdit)enabled=1 visible=1 focus=1" "the focus starts in the password box"
expect "$(control $spzList)enabled=1 .*selected=-1 rows=13" "13 presets, none selected"
expect "$(control $splitSizeEdit)enabled=0" "the size box starts disabled"
expect "$(control $unitCombo)enabled=0 .*selected=0 text=KB" "the unit box starts disabled on KB"
shot 01-main-window

typed "$password"
keys Tab Tab Tab space
wait_for "$(control $customChk)enabled=1 .*checked=1" "Custom ticked"
expect "$(control $spzList)enabled=0" "Custom greys the list"
expect "$(control $splitSizeEdit)enabled=1 visible=1 focus=1" "Custom moves the focus to the size box"
typed 1
keys Tab Down Tab
list
expect "$(control $unitCombo)enabled=1 .*selected=1 text=MB" "MB chosen"
expect "$(control $goBtn)enabled=1 visible=1 focus=1" "the list is skipped: GO has the focus"
shot 02-main-window-custom-size

keys space
info='^window class=TformInfo '
if wait_for "$info" "the summary"; then
  expect 'text=2\.9 MB$' "the summary shows the file's size"
  expect 'text=Split Size :$' "the summary's split caption"
  expect 'text=1 MB$' "the summary shows the split size"
  expect 'text=3 files will be created$' "the summary counts the files"
  expect 'text=Plus the checksum file field notes\.sha256$' "the summary names the checksum file"
  expect "$main enabled=0|^window class=TformMain client=[0-9x]+ dpi=[0-9]+ enabled=0" "the main window is disabled under the summary"
  shot 03-summary
  keys Return
fi
chooser='^window class=#32770 .*caption=Split to :$'
if wait_for "$chooser" "the folder chooser"; then
  shot 04-folder-chooser
  typed "$(winpath "$work/out")"
  keys Return
fi
wait_gone "$chooser|$info|TformProgress" "the run"
list
expect "^window class=TformMain .*enabled=1 active=1" "the main window is back"

printf '%s\n' "$password" >"$work/password"
"$appdir/farrowdeck-cli" pack "$source_file" --split 1MB --password-file "$work/password" --for windows \
  -o "$work/cli" --quiet
(cd "$work/cli" && ls -A) >"$work/cli.names"
(cd "$work/out" && ls -A) >"$work/out.names"
if ! diff "$work/cli.names" "$work/out.names"; then
  fail "farrowdeck.exe wrote other files than farrowdeck-cli"
fi
while read -r name; do
  cmp "$work/cli/$name" "$work/out/$name" || fail "$name differs from farrowdeck-cli's"
done <"$work/cli.names"
grep -qx 'field notes.2' "$work/out.names" || fail "the set has not its three files"
"$appdir/farrowdeck-cli" extract "$work/out/field notes.exe" --password-file "$work/password" \
  -o "$work/rebuilt" --quiet || fail "farrowdeck-cli could not rebuild farrowdeck.exe's set"
cmp "$source_file" "$work/rebuilt/field notes.bin" || fail "the rebuilt file differs from the source"
keys alt+F4
wait_gone "$main" "the main window after Alt+F4"

# ---- 2. a prompt and its focus; the error box ----
start_program fdgui2
wait_for "$main" "the main window without an argument"
wait_for "$(control $fnEdit)enabled=1 visible=1 focus=1" "without an argument the focus is in the file name box"
# fnEdit, openBtn, passEdit, the two check boxes, Custom, the list: GO.
keys Tab Tab Tab Tab Tab Tab Tab
list
expect "$(control $goBtn)enabled=1 visible=1 focus=1" "seven tabs lead to GO"
keys space
prompt_box='^window class=#32770 .*caption=Information$'
if wait_for "$prompt_box" "the prompt"; then
  expect 'text=Please fill file name$' "the prompt asks for the file name"
  shot 05-prompt
  keys Return
  wait_gone "$prompt_box" "the prompt after OK"
  list
  expect "$(control $fnEdit)enabled=1 visible=1 focus=1" "after the prompt the focus is in the file name box" "id=100 "
fi
typed "$(winpath "$work/in")"
keys Tab Tab Tab Tab Tab Tab Tab space
error_box='^window class=#32770 .*caption=Farrowdeck$'
if wait_for "$error_box" "the error box"; then
  expect "text=$(winpath "$work/in" | sed 's/[\\.]/\\&/g') is a folder; give the file to pack\.$" \
    "the error box tells the folder, ended by a ."
  shot 06-error-box
  keys Return
  wait_gone "$error_box" "the error box after OK"
fi

# ---- 4. the menu: options (Cancel stores nothing) and About ----
# The prefix is the test's own and nothing has stored an option yet: the
# key holds no value before the window opens, and none after its Cancel.
options_key='HKCU\Software\Quorvane\Farrowdeck'
"$wine64" reg query "$options_key" >"$work/options.before" 2>&1 || true
grep -qE 'REG_(DWORD|SZ)' "$work/options.before" && fail "a value was stored before the options window: $(cat "$work/options.before")"
keys F10 Down Down Return
option='^window class=TformOption '
if wait_for "$option" "the options window"; then
  # Opening reads the entry's state without storing it.
  "$wine64" reg query "$options_key" >"$work/options.open" 2>&1 || true
  diff "$work/options.before" "$work/options.open" >/dev/null || fail "opening the options window stored something"
  expect 'text=Add shortcut to context menu$' "the options window's check box"
  expect '^  control id=308 .*text=Classic scrambling hides the file from a casual look only: the password can be read from the set\. Do not use a password you use elsewhere\.$' \
    "the options window says that the classic password can be read from the set"
  # The build puts Farrowdeck.dll beside the program, as it ships: the
  # entry can be changed.
  expect '^  control id=300 .*enabled=1' "with the library beside the program the box is usable"
  shot 07-options
  keys Escape
  wait_gone "$option" "the options window after Esc"
fi
"$wine64" reg query "$options_key" >"$work/options.after" 2>&1 || true
diff "$work/options.before" "$work/options.after" >/dev/null || fail "Cancel in the options window stored something"
# OK stores the three choices as the window showed them.
keys F10 Down Down Return
if wait_for "$option" "the options window, for OK"; then
  keys Return
  wait_gone "$option" "the options window after Enter (OK)"
fi
"$wine64" reg query "$options_key" >"$work/options.ok" 2>&1 || true
for value in 'addToContextMenu +REG_DWORD' 'selfExtractorRunsOn +REG_SZ +windows' 'passwordProtection +REG_SZ +classic'; do
  grep -qE "^ +$value" "$work/options.ok" || fail "OK did not store $value: $(cat "$work/options.ok")"
done

about='^window class=TformAbout .*caption=About Me$'
for showing in 1 2; do
  keys F10 Down Up Return
  if wait_for "$about" "the About window ($showing)"; then
    expect '^  control id=604 .*text=.+@.+' "the About window shows the mail address"
    expect '^  control id=607 .*text=https?://.+' "the About window shows the website"
    [ "$showing" = 1 ] && shot 08-about
    keys alt+F4
    wait_gone "$about" "the About window after Alt+F4"
  fi
done
keys alt+F4
wait_gone "$main" "the main window at the end of part 2"

# ---- 3. crypt only, and Cancel while the run writes ----
big="$work/in/large.bin"
# Large enough that the run is still writing when Esc arrives, also on a
# loaded machine where a 4 GiB run was seen at 97 % by then (16 GiB of
# zeros, sparse: made at once and read fast; the run writes only up to the
# cancel).
truncate -s 16G "$big"
mkdir -p "$work/cancelled"
start_program fdgui3 "$(winpath "$big")"
wait_for "$main" "the main window for the large file"
typed "$password"
keys Tab Tab space
list
expect "$(control 104)enabled=1 visible=1 focus=1 checked=1" "crypt only ticked, the focus stays on it"
expect "$(control $customChk)enabled=0" "crypt only greys Custom"
expect "$(control $spzList)enabled=0" "crypt only greys the list"
shot 09-main-window-crypt-only
keys Tab
list
expect "$(control $goBtn)enabled=1 visible=1 focus=1" "the greyed group is skipped: GO has the focus"
keys space
if wait_for "$info" "the summary of crypt only"; then
  expect 'text=Do not split, crypt only$' "the summary says crypt only"
  keys Return
fi
if wait_for "$chooser" "the folder chooser for the large file"; then
  typed "$(winpath "$work/cancelled")"
  keys Return
fi
progress='^window class=TformProgress '
# Esc goes to the active window: it is sent as soon as the progress window
# is active. Each listing starts a program under Wine, which takes seconds
# on a loaded machine, while the run writes on: one listing only, and a
# source large enough that the run is still writing when Esc arrives.
if wait_for "$progress.*active=1" "the progress window, active"; then
  # The label is empty until the window's start timer has fired (200 ms,
  # later on a loaded machine): a listing may land before it.
  operation='^  control id=500 .*text=(Copying stub|Writing .*)$'
  for _ in 1 2 3; do
    grep -qE -- "$operation" "$work/list.txt" && break
    grep -qE -- '^  control id=500 .*text=$' "$work/list.txt" || break
    list
  done
  expect "$operation" "the progress window tells the operation" '^window|^  control id=500 '
  keys Escape
  # On screen until the run has stopped at its next block.
  import -window root "$output/10-progress.png"
  wait_gone "$progress" "the progress window after Esc"
  [ -z "$(ls -A "$work/cancelled")" ] || { fail "a cancelled run left files"; ls -laR "$work/cancelled"; }
  wait_for "^window class=TformMain .*enabled=1 active=1" "the main window back after the cancel"
  expect "$(control $fnEdit).*text=.*large\\.bin$" "the file name stays after the cancel"
fi
keys alt+F4
wait_gone "$main" "the main window at the end of part 3"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); screenshots in $output"
  exit 1
fi
echo "farrowdeck.exe driven under Wine: all parts pass; screenshots in $output"
