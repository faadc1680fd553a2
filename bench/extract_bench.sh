#!/usr/bin/env bash
# Extraction throughput of the stub and of `farrowdeck-cli extract` against
# `cat` joining the same files, measured side by side in one run, and their
# peak memory.
#
#   bench/extract_bench.sh [size in MiB] [split size in bytes] [rounds]
#
# Defaults: a 1 GiB source of random bytes, 100 MB parts (104,857,600 bytes,
# the preset), 5 rounds. Both a scrambled and an unscrambled set are
# measured, each with and without its checksum file. Each round runs cat,
# the stub both ways and the command line with the checksum file back to
# back (rotating which goes first) on the same cached files after a sync, so
# none pays for another's write-back; the figures are medians. Goals:
# without the checksum file a stub/cat ratio of at most 1.2; with it (every
# file and the rebuilt file hashed) at most 2.0, for the stub and the
# command line alike; a peak memory that does not grow with the file.
# TMPDIR=/dev/shm measures on tmpfs, where only memory and CPU count.
#
# cat (coreutils 9) joins in the kernel with copy_file_range, as the stub
# does for an unscrambled set; a scrambled set has to pass through the
# program to be unscrambled, which costs one more copy and the XOR.
#
# Needs the dev build (it builds the stub and the packing helper under the
# shared build lock) and about 4 times the source size in free space under
# TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/dev}
size_mib=${1:-1024}
split=${2:-104857600}
rounds=${3:-5}

# Builds under the lock other builds on this machine take (FARROWDECK_BUILD_LOCK),
# unless the caller holds it already and says so with FARROWDECK_BUILD_LOCK=none.
build_lock=${FARROWDECK_BUILD_LOCK:-/tmp/farrowdeck-build.lock}
[ "$build_lock" = none ] && build_lock=/dev/null
flock "$build_lock" cmake --build "$build" --target stub stub_bench_pack farrowdeck-cli >/dev/null
stub=$build/bin/stubL/stub
cli=$build/bin/farrowdeck-cli
pack=$build/tests/stub_bench_pack

work=$(mktemp -d "${TMPDIR:-/tmp}/farrowdeck-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/stubL" "$work/out"
cp "$stub" "$work/app/stubL/stub"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/source.bin"

# Runs a command, appending "seconds peak-KiB" to the file named first.
measure() {
  local record=$1
  shift
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/rss" "$@"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v r="$(cat "$work/rss")" 'BEGIN { printf "%.6f %d\n", e - s, r }' >> "$record"
}

median() {  # of the first column
  sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

peak() {  # largest second column
  sort -n -k2 "$1" | tail -n 1 | awk '{ print $2 }'
}

printf 'source %d MiB, split size %d bytes, %d rounds\n' "$size_mib" "$split" "$rounds"
printf '%-10s %5s %7s | %7s %7s %10s | %7s %7s %10s | %7s %7s %10s\n' set files "cat s" \
  "stub s" "x cat" "peak" "+sums s" "x cat" "peak" "cli+sums" "x cat" "peak"
for mode in scrambled plain; do
  password=
  [ "$mode" = scrambled ] && password=bench-password
  mkdir -p "$work/set-$mode"
  file0=$(FARROWDECK_PASSWORD=$password "$pack" "$work/app" "$work/source.bin" "$work/set-$mode" "$split")
  stem=${file0%.*}
  files=("$file0")
  n=1
  while [ -e "$stem.$n" ]; do
    files+=("$stem.$n")
    n=$((n + 1))
  done
  sums=$stem.sha256
  if [ ! -e "$sums" ]; then
    echo "the pack wrote no checksum file $sums" >&2
    exit 1
  fi
  mv "$sums" "$work/sums"

  rm -f "$work/cat-$mode" "$work/stub-$mode" "$work/sums-$mode" "$work/cli-$mode"
  for round in $(seq "$rounds"); do
    # Rotate which goes first, so that none gains from the order.
    case $((round % 4)) in
      1) order="cat stub sums cli" ;;
      2) order="stub sums cli cat" ;;
      3) order="sums cli cat stub" ;;
      0) order="cli cat stub sums" ;;
    esac
    for tool in $order; do
      rm -f "$work/out/joined" "$work/out/source.bin"
      case $tool in
        cat) measure "$work/cat-$mode" sh -c 'cat "$@" > "$0"' "$work/out/joined" "${files[@]}" ;;
        stub) FARROWDECK_PASSWORD=$password measure "$work/stub-$mode" "$file0" --output-dir "$work/out" ;;
        sums)
          mv "$work/sums" "$sums"
          FARROWDECK_PASSWORD=$password measure "$work/sums-$mode" "$file0" --output-dir "$work/out"
          mv "$sums" "$work/sums" ;;
        cli)
          mv "$work/sums" "$sums"
          FARROWDECK_PASSWORD=$password measure "$work/cli-$mode" "$cli" extract "$file0" --output-dir "$work/out" \
            --quiet
          mv "$sums" "$work/sums" ;;
      esac
      if [ "$tool" != cat ] && [ "$round" = 1 ] && ! cmp -s "$work/out/source.bin" "$work/source.bin"; then
        echo "the stub's output differs from the source ($mode, $tool)" >&2
        exit 1
      fi
    done
  done
  rm -f "$work/out/source.bin" "$work/sums"

  awk -v mode="$mode" -v files="${#files[@]}" -v c="$(median "$work/cat-$mode")" \
    -v s="$(median "$work/stub-$mode")" -v sp="$(peak "$work/stub-$mode")" \
    -v h="$(median "$work/sums-$mode")" -v hp="$(peak "$work/sums-$mode")" \
    -v l="$(median "$work/cli-$mode")" -v lp="$(peak "$work/cli-$mode")" \
    'BEGIN { printf "%-10s %5d %7.3f | %7.3f %7.2f %6d KiB | %7.3f %7.2f %6d KiB | %7.3f %7.2f %6d KiB\n",
             mode, files, c, s, s / c, sp, h, h / c, hp, l, l / c, lp }'
  rm -rf "$work/set-$mode"
done
