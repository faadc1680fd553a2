#!/usr/bin/env bash
# farrowdeck-cli's bash completion, run by bash against the real program:
# it is registered for the program, offers for each command exactly the
# options the command accepts (none that the help only mentions, such as
# sha256sum's), and completes values, sources and sets.
# Usage: bash_completion.sh FARROWDECK_CLI COMPLETION_FILE
set -euo pipefail
cli=$1
completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

registered=$(bash -c 'source "$1"; complete -p farrowdeck-cli' sh "$completion")
[ "$registered" = "complete -o filenames -F _farrowdeck_cli farrowdeck-cli" ] ||
  fail "complete -p says: $registered"

# The words completed after "farrowdeck-cli WORDS...", the last being the
# one under the cursor; in $work, so that file names are its own.
complete_words() {
  (cd "$work" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _farrowdeck_cli;
                          printf "%s\n" "${COMPREPLY[@]}"' sh "$completion" "$cli" "$@" | sort)
}
# Whether COMMAND takes OPTION: anything but "unknown option" (a missing
# source or set, say) counts as taken. Nothing is written: no source is given.
accepts() {
  local err
  err=$(cd "$work" && "$cli" "$1" "$2" 2>&1 >/dev/null </dev/null) || true
  [[ $err != *"unknown option"* ]]
}

[ "$(complete_words pa)" = "pack" ] || fail "completion of a command"
for command in pack extract info verify; do
  offered=$(complete_words "$command" -)
  [ -n "$offered" ] || fail "$command: nothing offered"
  for option in $offered; do
    accepts "$command" "$option" || fail "$command: offers $option, which it refuses"
  done
  # Every option the help names that the command takes is offered.
  for option in $("$cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    if accepts "$command" "$option"; then
      grep -qx -- "$option" <<<"$offered" || fail "$command: $option is taken but not offered"
    fi
  done
  ! grep -qx -- --ignore-missing <<<"$offered" || fail "$command offers sha256sum's --ignore-missing"
  ! grep -qx -- --list-options <<<"$offered" || fail "$command offers the completion's own --list-options"
done
# Short forms only where the command takes their long names.
grep -qx -- -o <<<"$(complete_words extract -)" || fail "extract lacks -o"
grep -qx -- -c <<<"$(complete_words extract -)" || fail "extract lacks -c"
! grep -qx -- -o <<<"$(complete_words info -)" || fail "info offers -o, which it refuses"
[ "$(complete_words extract x --pass)" = "$(printf -- '--password-file\n--password-stdin')" ] ||
  fail "completion of an option"

# Values.
mkdir "$work/folder"
touch "$work/report.exe" "$work/REPORT2.EXE" "$work/notes.txt" "$work/report.1"
[ "$(complete_words pack notes.txt --split 1.4)" = "1.4M" ] || fail "completion of a size"
[ "$(complete_words pack notes.txt --for l)" = "linux" ] || fail "completion of --for"
[ "$(complete_words pack notes.txt --recover r)" = "restore" ] || fail "completion of --recover"
[ "$(complete_words extract report.exe -o f)" = "folder" ] || fail "completion of -o"
[ "$(complete_words extract report.exe --password-file no)" = "notes.txt" ] || fail "completion of a password file"
[ "$(complete_words pack notes.txt --sign no)" = "notes.txt" ] || fail "completion of --sign's certificate"
[ "$(complete_words pack notes.txt --sign notes.txt no)" = "notes.txt" ] || fail "completion of --sign's key"
[ -z "$(complete_words extract report.exe --name n)" ] || fail "--name offers files"
# A source may be any file; a set is named by its .exe.
[ "$(complete_words pack no)" = "notes.txt" ] || fail "completion of a source"
[ "$(complete_words verify r)" = "report.exe" ] || fail "completion of a set: $(complete_words verify r)"
[ "$(complete_words info R)" = "REPORT2.EXE" ] || fail "completion of a set in capitals"
[ "$(complete_words extract f)" = "folder" ] || fail "a set's folder"
[ -z "$(complete_words info no)" ] || fail "info offers a file that is no set"

# The list itself: the command's table, and success.
list=$("$cli" pack --list-options)
grep -qx -- '--split VALUE' <<<"$list" || fail "pack --list-options: $list"
grep -qx -- '--sign VALUE VALUE' <<<"$list" || fail "pack --list-options lacks the pair --sign"
grep -qx -- '--encrypt' <<<"$list" || fail "pack --list-options lacks --encrypt"
echo "the completion offers what each command takes"
