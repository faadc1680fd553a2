#!/usr/bin/env bash
# Runs the set reader's fuzz target (tests/stub, built with clang's
# libFuzzer) for a bounded time, starting from a few small seeds and the real
# stub. Exits non-zero when libFuzzer finds a crash, a leak or a broken
# invariant; the input that did it is kept for reproduction.
#
#   bench/fuzz_set_reader.sh [seconds] [fuzz binary] [stub]
#
# Defaults: 60 seconds, the dev build's fuzz_set_reader and stub.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
fuzzer=${2:-$root/build/dev/tests/stub/fuzz/fuzz_set_reader}
stub=${3:-$root/build/dev/bin/stubL/stub}
artifacts=${FUZZ_ARTIFACTS:-$(dirname "$fuzzer")/fuzz-artifacts}

if [ ! -x "$fuzzer" ]; then
  echo "fuzz target not found: $fuzzer (build the fuzz_set_reader target)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus" "$artifacts"

# The smallest executable the reader accepts: an ELF64 header alone (64
# bytes, e_ehsize 64, no tables), so the header follows at offset 64.
elf() {
  printf '\177ELF\002\001\001'
  printf '\000%.0s' $(seq 8 51)
  printf '\100\000'
  printf '\000%.0s' $(seq 54 63)
}
# partFileCount (4 bytes LE), then extension, scrambled password and base
# name as length-prefixed strings.
{ elf; printf '\000\000\000\000\004.txt\000\001a'; printf 'hello'; } > "$corpus/plain"
{ elf; printf '\377\377\377\377\004.bin\002\066\000\004data'; printf 'scrambled payload'; } > "$corpus/crypt-only"
{ elf; printf '\001\000\000\000\000\000\001p'; head -c 100 /dev/zero; } > "$corpus/two-files"
{ elf; printf '\000\000\000\000\000\000\002..'; } > "$corpus/hostile-name"
# Sets with their checksum file after the marker: right, and with a wrong
# line. The part file beside every input is the text below and NULs, 100
# bytes in all.
digest() { sha256sum | cut -c1-64; }
part_digest=$({ printf 'a part of one hundred bytes'; head -c 73 /dev/zero; } | digest)
{ elf; printf '\000\000\000\000\004.txt\000\001a'; printf 'hello'; } > "$work/f0"
{ cat "$work/f0"; printf '\n#sha256\n%s  fuzz.exe\n%s  a.txt\n' "$(digest < "$work/f0")" \
    "$(printf hello | digest)"; } > "$corpus/plain-sums"
{ elf; printf '\000\000\000\000\004.txt\000\001a'; printf 'hello'; } > "$work/f0"
{ cat "$work/f0"; printf '\n#sha256\n%s  fuzz.exe\n%s  a.txt\n' "$(digest < "$work/f0")" \
    "$(printf hellO | digest)"; } > "$corpus/plain-wrong-sum"
{ elf; printf '\001\000\000\000\000\000\001p'; } > "$work/f0"
{ cat "$work/f0"; printf '\n#sha256\n%s  fuzz.exe\n%s  fuzz.1\n%s  p\n' "$(digest < "$work/f0")" \
    "$part_digest" "$part_digest"; } > "$corpus/two-files-sums"
if [ -f "$stub" ]; then
  { cat "$stub"; printf '\000\000\000\000\004.txt\000\006report'; printf 'payload'; } > "$corpus/real-stub"
fi

echo "fuzzing the set reader for ${seconds}s (artifacts: $artifacts)"
set +e
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" > "$work/log" 2>&1
status=$?
set -e
if [ "$status" -ne 0 ]; then
  cat "$work/log"
  cp "$work/log" "$artifacts/last-failure.log"
  echo "the fuzz target failed (status $status); its input is under $artifacts" >&2
else
  grep -E '^(Done|stat::)' "$work/log"
fi
exit "$status"
