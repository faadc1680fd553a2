#!/usr/bin/env bash
# The options window's "Password:" choice in farrowdeck.exe, driven under
# Wine as a person would (xdotool on a private Xvfb, read back with
# window_list.exe), and what it does to a pack. Screenshots land in OUTPUT.
#
#  1. The options window shows "Password:" with "classic scrambling" chosen,
#     every control inside the window and none over another; Tab reaches the
#     choice after the system's, and Down moves it to "strong encryption"
#     without touching the system's. Esc stores nothing (opening may store
#     the options, when the entry's true state differs from the stored one:
#     Esc leaves what was stored then); OK stores "passwordProtection" =
#     "strong" (wine64 reg query).
#  2. Started again, the program has read the choice back: the summary says
#     "Password: strong encryption", and the set it writes is encrypted as
#     the Linux farrowdeck-cli reads it (info without the password hides the
#     name), extracts with the password to the source byte for byte, and the
#     set's own Windows program rebuilds it under Wine. The options window
#     opens on "strong encryption"; choosing "classic scrambling" and OK
#     stores "classic".
# On every way out the choice is put back as it was before the test.
# Usage: wine_desktop_protection.sh PREFIX WINE64 APPDIR WINDOW_LIST OUTPUT
set -euo pipefail
prefix=$1 wine64=$2 appdir=$3 window_list=$4 output=$5

for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset FARROWDECK_PASSWORD WAYLAND_DISPLAY
mkdir -p "$output"
rm -f "$output"/*.png

key='HKCU\Software\Quorvane\Farrowdeck'
value=passwordProtection
# The stored choice as `reg query` shows it ("" when there is none).
stored() {
  "$wine64" reg query "$key" /v "$value" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$value +REG_SZ +(.*)$/\\1/p" || true
}
before=$(stored)

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # Other tests pack with the classic scrambling and compare byte for byte:
  # the choice goes back to what it was.
  if [ -n "$before" ]; then
    "$wine64" reg add "$key" /v "$value" /t REG_SZ /d "$before" /f >/dev/null 2>&1 || true
  else
    "$wine64" reg delete "$key" /v "$value" /f >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/desktop_driver.sh"
start_display
# Every control of the window of class $1 lies inside its client area at
# 96 DPI, and no two of them cover each other but the pairs of ids given
# after it as "a:b" (a caption and its value on one row).
check_layout() {
  local problems
  problems=$(python3 - "$work/list.txt" "$@" <<'EOF'
import re, sys
path, wanted = sys.argv[1], sys.argv[2]
allowed = {tuple(sorted(pair.split(":"))) for pair in sys.argv[3:]}
client, places, inside = None, [], False
for line in open(path, encoding="utf-8"):
    window = re.match(r"window class=(\S+) client=(\d+)x(\d+) dpi=(\d+)", line)
    if window:
        inside = window.group(1) == wanted
        if inside:
            client = (int(window.group(2)), int(window.group(3)), int(window.group(4)))
        continue
    control = re.match(r"  control id=(\d+) .*place=(-?\d+),(-?\d+),(\d+),(\d+) .*visible=1", line)
    if inside and control:
        places.append((control.group(1),) + tuple(int(v) for v in control.groups()[1:]))
if client is None:
    print(f"no window {wanted}")
    sys.exit()
width, height, dpi = client
if dpi != 96:
    print(f"{wanted} shown at {dpi} DPI, laid out for 96")
for name, left, top, w, h in places:
    if left < 0 or top < 0 or left + w > width or top + h > height:
        print(f"control {name} at {left},{top},{w},{h} is cut off by the {width}x{height} window")
for i, (a, al, at, aw, ah) in enumerate(places):
    for b, bl, bt, bw, bh in places[i + 1:]:
        if tuple(sorted((a, b))) in allowed:
            continue
        if al < bl + bw and bl < al + aw and at < bt + bh and bt < at + ah:
            print(f"controls {a} and {b} cover each other")
EOF
)
  [ -z "$problems" ] || fail "the layout of $1: $problems"
}

fnEdit=100 passEdit=102 customChk=106 splitSizeEdit=107 unitCombo=108 goBtn=110
checkBox1=300 windowsRadio=303 linuxRadio=304 protectionLbl=305 classicRadio=306 strongRadio=307
main='^window class=TformMain .*caption=Farrowdeck [0-9]'
option='^window class=TformOption '
info='^window class=TformInfo '
chooser='^window class=#32770 .*caption=Split to :$'
open_options() {
  keys F10 Down Down Return
  wait_for "$option" "the options window ($1)"
}

mkdir -p "$work/in" "$work/out" "$work/rebuilt" "$work/stub-rebuilt"
source_file="$work/in/sealed notes.bin"
head -c 2500000 /dev/urandom >"$source_file"
password='pass word 2'
# The test starts from the classic scrambling, as a first start does.
"$wine64" reg delete "$key" /v "$value" /f >/dev/null 2>&1 || true

# ---- 1. the choice in the options window; Esc and OK ----
start_program fdprot1 "$(winpath "$source_file")"
wait_for "$main" "the main window"
if open_options "first"; then
  expect "$(control $protectionLbl)enabled=1 visible=1 .*text=Password:$" "the options window shows \"Password:\""
  expect "$(control $classicRadio).*checked=1 text=classic scrambling$" "classic scrambling is chosen at first"
  expect "$(control $strongRadio).*checked=0 text=strong encryption$" "strong encryption is offered, not chosen"
  expect '^window class=TformOption client=225x298 ' "the options window's client area is 225 x 298"
  check_layout TformOption
  opened=$(stored)
  expect "$(control $checkBox1)enabled=1 visible=1 focus=1" "the check box has the focus first" "id=30[0-7] "
  keys Tab Tab
  list
  expect "$(control $classicRadio)enabled=1 visible=1 focus=1" "two tabs lead to the password's choice" "id=30[0-7] "
  keys Down
  list
  expect "$(control $strongRadio)enabled=1 visible=1 focus=1 checked=1" "Down chooses strong encryption"
  expect "$(control $classicRadio).*checked=0" "one choice at a time"
  expect "$(control $windowsRadio).*checked=1" "the system's choice is left as it was"
  keys Escape
  wait_gone "$option" "the options window after Esc"
  [ "$(stored)" = "$opened" ] || fail "Esc stored the choice: '$(stored)' after '$opened'"
fi
if open_options "second"; then
  expect "$(control $classicRadio).*checked=1" "after Esc the window shows classic scrambling again"
  keys Tab Tab Down
  list
  expect "$(control $strongRadio).*focus=1 checked=1" "strong encryption chosen again"
  shot 01-options-strong-encryption
  keys Return
  wait_gone "$option" "the options window after OK"
  [ "$(stored)" = strong ] || fail "OK stored '$(stored)', not 'strong'"
fi
keys alt+F4
wait_gone "$main" "the main window at the end of part 1"

# ---- 2. the choice read back at the next start, and the encrypted set ----
start_program fdprot2 "$(winpath "$source_file")"
wait_for "$main" "the main window, started again"
list
expect "$(control $passEdit)enabled=1 visible=1 focus=1" "the focus starts in the password box" "id=10[02] "
typed "$password"
keys Tab Tab Tab space
wait_for "$(control $customChk)enabled=1 .*checked=1" "Custom ticked"
typed 1
keys Tab Down Tab
list
expect "$(control $unitCombo)enabled=1 .*selected=1 text=MB" "MB chosen"
expect "$(control $goBtn)enabled=1 visible=1 focus=1" "GO has the focus"
keys space
if wait_for "$info" "the summary"; then
  expect "$(control 409)enabled=1 visible=1 .*text=Password: strong encryption$" \
    "the summary says the password encrypts" "^  control id=4"
  expect 'text=Split Size :$' "the summary's split caption"
  expect 'text=Plus the checksum file sealed notes\.sha256$' "the summary names the checksum file"
  expect '^window class=TformInfo client=288x189 ' "the summary's client area is 288 x 189"
  # Each caption reaches to the right edge under its value, so that a long
  # one shows whole.
  check_layout TformInfo 400:401 402:403 404:405
  shot 02-summary-strong-encryption
  keys Return
fi
if wait_for "$chooser" "the folder chooser"; then
  typed "$(winpath "$work/out")"
  keys Return
fi
wait_gone "$chooser|$info|TformProgress" "the run"
list
expect "^window class=TformMain .*enabled=1 active=1" "the main window is back"

cli=$appdir/farrowdeck-cli
set0="$work/out/sealed notes.exe"
if [ -f "$set0" ]; then
  ls -A "$work/out"
  "$cli" info "$set0" >"$work/info.txt" 2>&1 || fail "farrowdeck-cli info failed on the set"
  cat "$work/info.txt"
  grep -q '^Encrypted: yes' "$work/info.txt" || fail "farrowdeck-cli does not read the set as encrypted"
  ! grep -qE 'sealed notes\.bin|2,500,000' "$work/info.txt" ||
    fail "info tells the packed file's name or size without the password"
  grep -qx 'sealed notes.2' <(ls -A "$work/out") || fail "the set has not its part files"
  printf '%s\n' "$password" >"$work/password"
  printf 'not %s\n' "$password" >"$work/wrong"
  if "$cli" extract "$set0" --password-file "$work/wrong" -o "$work/rebuilt" --quiet 2>/dev/null; then
    fail "a wrong password rebuilt the set"
  fi
  "$cli" extract "$set0" --password-file "$work/password" -o "$work/rebuilt" --quiet ||
    fail "farrowdeck-cli could not rebuild farrowdeck.exe's encrypted set"
  cmp "$source_file" "$work/rebuilt/sealed notes.bin" || fail "farrowdeck-cli's rebuilt file differs from the source"
  FARROWDECK_PASSWORD=$password "$wine64" "$(winpath "$set0")" -o "$(winpath "$work/stub-rebuilt")" \
    </dev/null >"$work/stub.log" 2>&1 || { fail "the set's Windows program failed under Wine"; cat "$work/stub.log"; }
  cmp "$source_file" "$work/stub-rebuilt/sealed notes.bin" ||
    fail "the file the set's Windows program rebuilt differs from the source"
else
  fail "farrowdeck.exe wrote no set"
  ls -A "$work/out"
fi

if open_options "after the restart"; then
  expect "$(control $strongRadio).*checked=1" "the stored choice is read back at the next start"
  expect "$(control $classicRadio).*checked=0" "classic scrambling is not chosen then"
  keys Tab Tab Up
  list
  expect "$(control $classicRadio).*focus=1 checked=1" "Up chooses classic scrambling"
  keys Return
  wait_gone "$option" "the options window after OK"
  [ "$(stored)" = classic ] || fail "OK stored '$(stored)', not 'classic'"
fi
keys alt+F4
wait_gone "$main" "the main window at the end"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); screenshots in $output"
  exit 1
fi
echo "the password's choice in farrowdeck.exe: stored, read back and packed with; screenshots in $output"
