#!/usr/bin/env bash
# The Windows stub's window, as a recipient meets it: file 0 opened the way
# Explorer opens it (the shell's open verb, so no console of its own to
# share) inside a Wine desktop on a private Xvfb, and driven by
# recipient_driver.exe (the password box, the folder, Extract, the
# questions), which reads back what the window says. One row per case;
# a screenshot of every state lands in OUTPUT; the rebuilt file is compared
# with the source byte for byte, and a failed or cancelled run must leave
# its output folder empty.
# Usage: wine_recipient_window.sh PREFIX WINE64 CLI DRIVER OUTPUT
# Runs in the shared prefix made by the wine.prefix fixture.
set -uo pipefail
prefix=$1 wine64=$2 cli=$3 driver=$4 output=$5

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

export WINEPREFIX=$prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset FARROWDECK_PASSWORD WAYLAND_DISPLAY

work=$(mktemp -d)
xvfb_pid= driver_pid=
n=0
# Hands STEP... to the driver (one file a batch) and waits for its answer,
# which lands in $work/answer.txt; false when a step failed.
steps() {
  n=$((n + 1))
  printf '%s\n' "$@" >"$work/steps/$n.part"
  mv "$work/steps/$n.part" "$work/steps/$n.txt"
  for _ in $(seq 3000); do
    [ -f "$work/steps/$n.out" ] && break
    sleep 0.1
  done
  tr -d '\r' <"$work/steps/$n.out" >"$work/answer.txt" 2>/dev/null || echo "FAILED: no answer from the driver" >"$work/answer.txt"
  ! grep -q '^FAILED' "$work/answer.txt"
}
cleanup() {
  [ -n "$driver_pid" ] && { steps quit >/dev/null 2>&1; kill "$driver_pid" 2>/dev/null; } || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
row=
fail() { echo "FAIL: $row: $*"; sed 's/^/    /' "$work/answer.txt"; failures=$((failures + 1)); }
# run STEP...: the steps, or a failure naming them.
run() { steps "$@" || fail "a step failed: $*"; }
# expect PATTERN WHAT: the last answer has a line matching PATTERN (grep -E).
expect() { grep -qE -- "$1" "$work/answer.txt" || fail "$2"; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
shot() { sleep 0.3; import -window root "$output/$1.png"; }
control() { printf '^  control id=%s class=[^ ]* visible=1 .*text=' "$1"; }
# The controls the window's face is built of.
Password=103 Show=104 Note=105 Folder=107 Status=110 OpenFolder=111 FolderNote=112 Extract=1 Cancel=2

rm -rf "$output"
mkdir -p "$output" "$work/steps"
source "$(dirname "$0")/../private_xvfb.sh"
start_private_xvfb "$work"
"$wine64" explorer "/desktop=fdrecipient,800x600" "$(winpath "$driver")" "$(winpath "$work/steps")" \
  >"$work/wine.log" 2>&1 &
driver_pid=$!

# A row's set: photo.bin of SIZE random bytes in $dir, packed with ARGS
# (and the password $set_password, or secret);
# its output folder $out.
new_set() {
  local size=$1
  shift
  dir=$work/$row_name out=$work/$row_name/out
  mkdir -p "$dir/src" "$out"
  # A big one need not be random: it is scrambled anyway.
  head -c "$size" "$([ "$size" -gt 10000000 ] && echo /dev/zero || echo /dev/urandom)" >"$dir/src/photo.bin"
  printf '%s\n' "${set_password:-secret}" >"$dir/password"
  local password=(--password-file "$dir/password")
  [[ " $* " == *" --no-password "* ]] && password=()
  "$cli" pack "$dir/src/photo.bin" -o "$dir" "${password[@]}" --quiet "$@" ||
    { echo "FAIL: $row: the pack failed"; exit 1; }
  file0=$(winpath "$dir/photo.exe")
}
rebuilt() { cmp -s "$dir/src/photo.bin" "$out/photo.bin" || fail "photo.bin is not the source, byte for byte"; }
nothing_left() { [ -z "$(ls -A "$out")" ] || fail "the output folder is not empty: $(ls -A "$out")"; }

row="a classic set with a password" row_name=classic
new_set 300000 --split 100K
run "start:$file0"
expect '^window caption=photo\.exe$' "the window's caption"
expect "$(control 100)photo\.exe$" "the set's name"
expect "$(control 101)Holds photo\.bin$" "what the set holds"
expect "$(control 102)Reads 4 files: this one and photo\.1 to photo\.3 beside it$" "the files it reads"
expect "$(control $Folder)Z:.*\\\\classic$" "the set's folder as the place to extract to"
expect "^  control id=$Extract .*visible=1 enabled=1 .*text=Extract$" "the Extract button"
shot 01-classic-ready
run "set:$Password=secret" "click:$Show" "set:$Folder=$(winpath "$out")"
expect "$(control $Password)secret$" "the password shown with Show"
shot 02-classic-typed
run "click:$Show" "click:$Extract" "wait:Done."
expect "$(control $Status)Done\. The file is at" "Done"
grep -qF -- "$(winpath "$out")\\photo.bin" "$work/answer.txt" || fail "the rebuilt file's path"
expect "$(control $OpenFolder)Open folder$" "Open folder"
expect "$(control $Cancel)Close$" "Close"
expect "$(control 109)" "the progress bar"
expect "class=msctls_progress32 .*position=100 " "the progress at 100%"
shot 03-classic-done
rebuilt
# Open folder: the shell shows the folder the file went to.
run "click:$OpenFolder" "window:out"
expect '^other window caption=out$' "the folder opened"
shot 03b-classic-folder-opened
run "close:out"
run "click:$Cancel" exited
expect '^exit=0$' "the exit status"

row="three wrong passwords" row_name=wrong
new_set 300000 --split 100K
run "start:$file0" "click:$Show" "set:$Password=nope1" "set:$Folder=$(winpath "$out")" "click:$Extract" \
  "wait:That password is not right. Two tries are left."
expect "$(control $Password)$" "the box cleared after a wrong password"
expect "^  control id=$Password .*visible=1 enabled=1" "the box open for the next try"
shot 04-wrong-password
run "set:$Password=nope2" "click:$Extract" "wait:One try is left."
run "set:$Password=nope3" "click:$Extract" "wait:the last of three tries"
expect "$(control $Status)That password is not right, and that was the last of three tries\." "the end of the tries"
grep -q "^Nothing was written\.$" "$work/answer.txt" || fail "Nothing was written"
shot 05-three-wrong-passwords
nothing_left
run "click:$Cancel" exited
expect '^exit=3$' "the exit status"

row="a missing part, named before the password" row_name=missing
new_set 300000 --split 100K
rm "$dir/photo.2"
# A wrong password: the missing file is what the run stops at.
run "start:$file0" "set:$Password=wrong" "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Nothing was written."
grep -qF "The file photo.2 is not in $(winpath "$dir")\\ beside photo.exe. Ask the sender for it again." \
  "$work/answer.txt" || fail "the missing part and its folder"
grep -q "not right" "$work/answer.txt" && fail "the password was tried before the parts were checked"
shot 06-missing-part
nothing_left
run "click:$Cancel" exited
expect '^exit=4$' "the exit status"

row="a damaged part" row_name=damaged
new_set 300000 --split 100K
printf 'X' | dd of="$dir/photo.2" bs=1 seek=5000 conv=notrunc status=none
run "start:$file0" "set:$Password=secret" "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Nothing was written."
grep -qF "The file photo.2 in $(winpath "$dir")\\ is damaged or incomplete. Ask the sender for it again." \
  "$work/answer.txt" || fail "the damaged part and its folder"
shot 07-damaged-part
nothing_left
run "click:$Cancel" exited
expect '^exit=4$' "the exit status"

row="Cancel during the run" row_name=cancel
# Big enough that the run is still going when the screenshot is taken.
new_set 700000000 --split 100M
run "start:$file0" "set:$Password=secret" "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Extracting photo.bin: "
shot 08-progress
run "cancelat:Extracting" "wait:Cancelled."
expect "$(control $Status)Cancelled\.$" "Cancelled"
grep -q "^Nothing was written\.$" "$work/answer.txt" || fail "Nothing was written"
shot 09-cancelled
run "click:$Cancel" exited
expect '^exit=130$' "the exit status"
nothing_left
rm -rf "$dir"

row="an existing file, kept and replaced" row_name=existing
new_set 300000 --split 100K
printf 'the one already there\n' >"$out/photo.bin"
run "start:$file0" "set:$Password=secret" "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Replace it?"
expect '^question caption=photo\.exe$' "the question box"
grep -qF "A file named photo.bin is already in $(winpath "$out")." "$work/answer.txt" || fail "the question's words"
shot 10-replace-question
run "answer:no" "wait:it was kept"
expect "$(control $Status)A file named photo\.bin is already there, and it was kept\." "the file kept"
shot 11-replace-refused
[ "$(cat "$out/photo.bin")" = "the one already there" ] || fail "the existing file was changed"
run "click:$Cancel" exited
expect '^exit=6$' "the exit status after No"
run "start:$file0" "set:$Password=secret" "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Replace it?" \
  "answer:yes" "wait:Done."
rebuilt
run "click:$Cancel" exited
expect '^exit=0$' "the exit status after Yes"

row="an encrypted set" row_name=encrypted
new_set 300000 --crypt-only --encrypt
run "start:$file0"
expect "$(control 101)Holds: encrypted — the name and size need the password$" "what an encrypted set holds"
expect "$(control 102)Reads this file alone$" "the files it reads"
shot 12-encrypted-ready
run "set:$Password=secret" "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Done."
shot 13-encrypted-done
rebuilt
run "click:$Cancel" exited
expect '^exit=0$' "the exit status"

row="a set without a password" row_name=open
new_set 300000 --split 100K --no-password
run "start:$file0"
expect "^  control id=$Password .*visible=0" "no password box"
shot 14-no-password
run "set:$Folder=$(winpath "$out")" "click:$Extract" "wait:Done."
rebuilt
run "click:$Cancel" exited
expect '^exit=0$' "the exit status"

# A folder that is not there is made when Extract is pressed, before the
# password is tried, and goes again when the run does not write its file.
row="a missing nested folder, made" row_name=made
new_set 300000 --split 100K
run "start:$file0" "set:$Password=secret" "set:$Folder=$(winpath "$out/new/deeper")" "click:$Extract" "wait:Done."
grep -qF -- "$(winpath "$out/new/deeper")\\photo.bin" "$work/answer.txt" || fail "the rebuilt file's path"
shot 15-made-folder-done
cmp -s "$dir/src/photo.bin" "$out/new/deeper/photo.bin" || fail "photo.bin in the made folder is not the source"
run "click:$Cancel" exited
expect '^exit=0$' "the exit status"

row="a folder that cannot be made, then a good one" row_name=notmade
new_set 300000 --split 100K
printf 'in the way\n' >"$out/afile"
# An unused drive letter: the fixture's prefix maps only a few.
missing_drive=
for letter in q r s t u v w x y; do
  [ -e "$prefix/dosdevices/$letter:" ] || { missing_drive=$letter; break; }
done
run "start:$file0" "set:$Password=secret" "set:$Folder=$(winpath "$out/afile/sub")" "click:$Extract" \
  "wait:This folder cannot be made."
expect "$(control $FolderNote)This folder cannot be made\. Type or choose another one\.$" \
  "the folder's trouble beside its box"
expect "^  control id=$Extract .*visible=1 enabled=1 .*text=Extract$" "Extract still to be pressed"
expect "^  control id=$Folder .*visible=1 enabled=1 " "the folder box open to be corrected"
grep -qE "$(control $Status)(Checking|Nothing)" "$work/answer.txt" && fail "the run began"
grep -q "not right" "$work/answer.txt" && fail "the password was tried"
shot 16-folder-not-made
[ "$(cat "$out/afile")" = "in the way" ] || fail "the file in the way was changed"
if [ -n "$missing_drive" ]; then
  run "set:$FolderNote=" "set:$Folder=${missing_drive^^}:\\fd-nowhere\\out" "click:$Extract" "wait:This folder cannot be made."
  shot 16b-folder-on-missing-drive
fi
# The password typed before is still in its box: Extract again is enough.
run "set:$Folder=$(winpath "$out/good/one")" "click:$Extract" "wait:Done."
expect "$(control $FolderNote)$" "the folder's note cleared"
shot 17-folder-corrected-done
cmp -s "$dir/src/photo.bin" "$out/good/one/photo.bin" || fail "photo.bin in the corrected folder is not the source"
run "click:$Cancel" exited
expect '^exit=0$' "the exit status"

row="Cancel after the folder was made" row_name=madecancel
new_set 300000 --split 100K
run "start:$file0" "set:$Password=nope" "set:$Folder=$(winpath "$out/new/deeper")" "click:$Extract" \
  "wait:Two tries are left."
[ -d "$out/new/deeper" ] || fail "the folder was not made before the password was tried"
shot 18-made-folder-wrong-password
run "click:$Cancel" "wait:Cancelled."
expect "$(control $Status)Cancelled\.$" "Cancelled"
shot 19-made-folder-cancelled
nothing_left
run "click:$Cancel" exited
expect '^exit=130$' "the exit status"

# No copy of a typed password stays in the process once the window has
# taken it: the stub's memory is searched for it, in UTF-16 and UTF-8, while
# it is still in the box (so the search is seen to find it), after a wrong
# try, and at Done. Typed a key at a time with Show on (the box keeps
# another copy once its mask has been changed), masked again before the
# driver reads the window back, so that the only copies are the window's
# own; the words are unlikely enough that a match is not chance.
row="no password left in memory" row_name=memory
right='Qv7-Farrowdeck-kumquat' wrong='Zx4-Farrowdeck-rhubarb'
set_password=$right new_set 300000 --split 100K
# A freed block's first bytes are the heap's own: the tail of a password
# is searched for too.
copies() {
  run "scan:$1" "scan:${1:8}"
  [ "$(grep -c '^copies utf16=0 utf8=0$' "$work/answer.txt")" = 2 ] || fail "$2"
}
run "start:$file0" "set:$Folder=$(winpath "$out")" "click:$Show" "type:$Password=$wrong" "click:$Show" "scan:$wrong"
grep -qE '^copies utf16=[1-9][0-9]* ' "$work/answer.txt" || fail "the search did not find the password in its box"
run "click:$Extract" "wait:Two tries are left."
copies "$wrong" "a copy of the wrong password after its try"
run "click:$Show" "type:$Password=$right" "click:$Show" "click:$Extract" "wait:Done."
copies "$right" "a copy of the password at Done"
copies "$wrong" "a copy of the wrong password at Done"
shot 20-memory-done
rebuilt
run "click:$Cancel" exited
expect '^exit=0$' "the exit status"

[ "$failures" = 0 ] && echo "ok: every row; screenshots in $output"
exit $((failures > 0))
