#!/usr/bin/env bash
# The man pages as man formats them: no warning from groff, and what they
# say of the options, the stubs, the examples and the classic password.
# Usage: man_pages.sh BUILD_DIR
set -euo pipefail
pages=$1/desktop
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v man >/dev/null || fail "missing man (scripts/install-deps.sh installs it)"

warnings() { MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null; }
# The check sees a fault: a page with an unknown request and a bad escape.
printf '.TH BROKEN 1\n.SH NAME\nbroken \\- x\n.XY nothing\n\\k\n' >"$work/broken.1"
[ -n "$(warnings "$work/broken.1")" ] || fail "man --warnings reports nothing for a broken page"

for page in farrowdeck farrowdeck-cli; do
  out=$(warnings "$pages/$page.1")
  [ -z "$out" ] || fail "$page(1): $out"
  MANWIDTH=200 LC_ALL=C.UTF-8 man -E UTF-8 -l "$pages/$page.1" 2>/dev/null >"$work/$page.txt"
done
has() { grep -qF -- "$2" "$work/$1.txt" || fail "$1(1) does not say: $2"; }
lacks() { ! grep -qF -- "$2" "$work/$1.txt" || fail "$1(1) still says: $2"; }

has farrowdeck "holds three choices"
has farrowdeck "Self-extractor runs on:"
has farrowdeck "strong encryption"
has farrowdeck "Add shortcut to context menu"
lacks farrowdeck "holds one choice"
has farrowdeck "stubW/stub.exe"
has farrowdeck "stubL/stub"
has farrowdeck "anyone who has the set can read the password back from it"
has farrowdeck "restarted (thunar -q)"

has farrowdeck-cli "farrowdeck-cli pack report.pdf --split 1.4M --for linux"
grep -qE -- '^ *farrowdeck-cli pack .*--encrypt' "$work/farrowdeck-cli.txt" ||
  fail "farrowdeck-cli(1) has no example with --encrypt"
has farrowdeck-cli "anyone who has the set can read the password back from it"
echo "the man pages are well-formed and current"
