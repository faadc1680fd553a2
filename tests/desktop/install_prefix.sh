#!/usr/bin/env bash
# `cmake --install` into a temporary prefix (with a space in it), then the
# installed programs at work: farrowdeck-cli packs a program from /usr/bin
# and rebuilds it, the window program starts offscreen, and what the
# desktop reads is checked by the desktop's own tools (desktop-file-validate,
# appstreamcli, GdkPixbuf for the icons, groff for the man pages (installed
# compressed), bash for the completion).
# Usage: install_prefix.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail
build=$1
version=$2
for tool in desktop-file-validate appstreamcli groff xmllint; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fail() { echo "FAIL: $*"; exit 1; }

# Layout: programs with their stubs and help in lib/farrowdeck, links in bin.
app="$prefix/lib/farrowdeck"
for file in farrowdeck farrowdeck-cli farrowdeck-shellext; do
  [ -x "$app/$file" ] || fail "$app/$file is not installed"
done
ls "$app"/stub*/* >/dev/null 2>&1 || fail "no stub under $app"
[ -f "$app/help/Farrowdeck.htm" ] || fail "no help page"
for link in farrowdeck farrowdeck-cli; do
  [ -L "$prefix/bin/$link" ] || fail "bin/$link is not a link"
  [ "$(readlink -f "$prefix/bin/$link")" = "$(readlink -f "$app/$link")" ] || fail "bin/$link points elsewhere"
done

# The installed command line packs and rebuilds a real program.
source_program=/usr/bin/bash
cli="$prefix/bin/farrowdeck-cli"
[ "$("$cli" --version)" = "farrowdeck-cli $version" ] || fail "farrowdeck-cli --version"
mkdir -p "$work/set" "$work/out"
printf 'secret\n' | "$cli" pack "$source_program" --split 200K -o "$work/set" -q --password-stdin
parts=$(ls "$work/set" | wc -l)
[ "$parts" -gt 2 ] || fail "expected a split set, got: $(ls "$work/set")"
printf 'secret\n' | "$cli" verify "$work/set/bash.exe" --password-stdin
printf 'secret\n' | "$cli" extract "$work/set/bash.exe" -o "$work/out" -q --password-stdin
cmp "$source_program" "$work/out/bash" || fail "the rebuilt file differs"
echo "packed and rebuilt $source_program into $parts files"

# The installed window program, offscreen: its version, then a start that
# keeps running until it is stopped.
[ "$(QT_QPA_PLATFORM=offscreen "$prefix/bin/farrowdeck" --version)" = "farrowdeck $version" ] ||
  fail "farrowdeck --version"
status=0
HOME=$work/home XDG_CONFIG_HOME=$work/home/config QT_QPA_PLATFORM=offscreen \
  timeout 3 "$prefix/bin/farrowdeck" "$source_program" >"$work/window.log" 2>&1 || status=$?
[ $status -eq 124 ] || { cat "$work/window.log"; fail "the window program ended with $status"; }

# What the desktop reads.
share="$prefix/share"
desktop-file-validate "$share/applications/farrowdeck.desktop"
grep -q '^MimeType=' "$share/applications/farrowdeck.desktop" && fail "the desktop entry names types"
appstreamcli validate --no-net "$share/metainfo/example.quorvane.Farrowdeck.metainfo.xml"
grep -q "<release version=\"$version\"" "$share/metainfo/example.quorvane.Farrowdeck.metainfo.xml" ||
  fail "the metainfo does not name release $version"
/usr/bin/python3 "$(dirname "$0")/icons.py" "$share/icons/hicolor"
xmllint --noout "$share/icons/hicolor/scalable/apps/farrowdeck.svg"
for page in farrowdeck farrowdeck-cli; do
  file="$share/man/man1/$page.1.gz"
  gzip -t "$file" || fail "$file is no gzip file"
  warnings=$(gzip -dc "$file" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$file: $warnings"
  gzip -dc "$file" | grep -q "$version" || fail "$file does not name version $version"
done

# The manual names every option that a command's help lists.
for command in pack extract info verify; do
  for option in $("$cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    man_form=$(sed 's/-/\\-/g' <<<"$option")
    gzip -dc "$share/man/man1/farrowdeck-cli.1.gz" | grep -qF -- "$man_form" ||
      fail "farrowdeck-cli.1 does not describe $option of $command (add it to desktop/farrowdeck-cli.1.in)"
  done
done

# The installed completion asks the installed program for its options
# (desktop.bash_completion checks the completion itself).
completion="$share/bash-completion/completions/farrowdeck-cli"
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _farrowdeck_cli;
           printf "%s\n" "${COMPREPLY[@]}"' sh "$completion" "$@"
}
[ "$(complete_words "$cli" pa)" = "pack" ] || fail "completion of a command"
listed=$("$cli" pack --list-options | cut -d' ' -f1 | sort)
[ "$(complete_words "$cli" pack - | sort)" = "$listed" ] || fail "the installed completion of pack's options"
echo "installed layout, programs and desktop files are sound"
