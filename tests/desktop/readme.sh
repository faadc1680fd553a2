#!/usr/bin/env bash
# README for a newcomer: the two commands first, then what the sender does
# and what the recipient sees, each with pictures that are in the tree,
# are PNG files and are small; the classic password's weakness is said
# where the choice is described.
# Usage: readme.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
readme=$source_dir/README.md
fail() { echo "FAIL: $*"; exit 1; }

line_of() { grep -nF -m1 -- "$1" "$readme" | cut -d: -f1; }
run=$(line_of '    bash scripts/run.sh')
test=$(line_of '    bash scripts/test.sh')
sender=$(line_of '## What the sender does')
recipient=$(line_of '## What the recipient sees')
checksums=$(line_of 'sha256sum -c --ignore-missing')
[ -n "$run" ] && [ -n "$test" ] && [ -n "$sender" ] && [ -n "$recipient" ] && [ -n "$checksums" ] ||
  fail "a section or command is missing"
[ "$run" -lt "$sender" ] && [ "$test" -lt "$sender" ] || fail "the two commands are not at the top"
[ "$sender" -lt "$recipient" ] && [ "$recipient" -lt "$checksums" ] ||
  fail "the checksum details come before the sender and the recipient"
# Each system's window for each side: the sender's program, the recipient's stub.
for picture in sender-linux sender-windows recipient-linux recipient-windows; do
  grep -qF "](docs/images/$picture.png)" "$readme" || fail "README does not show $picture.png"
done

images=$(grep -o '](docs/images/[^)]*)' "$readme" | sed 's/^](//; s/)$//')
for image in $images; do
  file=$source_dir/$image
  [ -f "$file" ] || fail "$image is not in the tree"
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$image is no PNG"
  size=$(stat -c %s "$file")
  [ "$size" -lt 51200 ] || fail "$image is $size bytes"
done
for picture in "$source_dir"/docs/images/*; do
  grep -qF "](docs/images/${picture##*/})" "$readme" || fail "${picture##*/} is in docs/images but not in README"
done

# Where the password's kind is chosen, and in its own section.
section=$(sed -n "${sender},${recipient}p" "$readme" | tr '\n' ' ' | tr -s ' ')
grep -qi 'anyone who has the set can read it back' <<<"$section" ||
  fail "the sender's section does not say that a classic set gives its password away"
grep -qi 'never reuse a real password in a classic set' "$readme" || fail "the password section lacks the warning"
# The folder table lists what the build puts in bin/.
for file in farrowdeck farrowdeck-cli stubW/stub.exe stubL/stub farrowdeck-shellext help/Farrowdeck.htm; do
  grep -qF "| \`$file\` |" "$readme" || fail "the table of build/dev/bin lacks $file"
done
echo "README: commands first, then sender and recipient with their pictures"
