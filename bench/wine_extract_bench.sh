#!/usr/bin/env bash
# The Windows stub under Wine against the Linux stub, rebuilding the same
# source from the same split, side by side in one run.
#
#   bench/wine_extract_bench.sh [size in MiB] [split size in bytes] [rounds]
#
# Defaults: a 1 GiB source of random bytes, 100 MB parts (104,857,600 bytes,
# the preset), 3 rounds. The source is packed twice, once behind each stub
# (so the parts hold the same bytes, shifted by the stubs' difference in
# length), scrambled and unscrambled, and each set is rebuilt with and
# without its checksum file. Each round runs both stubs back to back
# (alternating which goes first) on the same cached files after a sync;
# the figures are medians. Goal: Windows stub / Linux stub at most 1.5.
#
# Wine's first start (making its prefix, some seconds) is paid once before
# the measurements, in a prefix of this run's own that is removed after.
#
# Needs the dev build (it builds the stubs and the packing helper under the
# shared build lock), wine64, and about 6 times the source size in free
# space under TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/dev}
size_mib=${1:-1024}
split=${2:-104857600}
rounds=${3:-3}

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -x "$wine64" ] || { echo "wine64 not found (scripts/install-deps.sh installs it)" >&2; exit 1; }

# Builds under the lock other builds on this machine take (FARROWDECK_BUILD_LOCK),
# unless the caller holds it already and says so with FARROWDECK_BUILD_LOCK=none.
build_lock=${FARROWDECK_BUILD_LOCK:-/tmp/farrowdeck-build.lock}
[ "$build_lock" = none ] && build_lock=/dev/null
flock "$build_lock" cmake --build "$build" --target stub stub_bench_pack >/dev/null
pack=$build/tests/stub_bench_pack

work=$(mktemp -d "${TMPDIR:-/tmp}/farrowdeck-wine-bench-XXXXXX")
prefix=$work/wine-prefix
cleanup() {
  bash "$root/tests/wine-prefix.sh" stop "$prefix" "$wine64" "$wineserver" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tests/wine-prefix.sh" start "$prefix" "$wine64" "$wineserver" >/dev/null

mkdir -p "$work/app/stubL" "$work/app/stubW" "$work/out"
cp "$build/bin/stubL/stub" "$work/app/stubL/stub"
cp "$build/bin/stubW/stub.exe" "$work/app/stubW/stub.exe"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/source.bin"
windows_out="Z:${work//\//\\}\\out"

# Runs a command, appending its seconds to the file named first.
measure() {
  local record=$1
  shift
  sync
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }' >> "$record"
}

median() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

run_stub() {  # system file0
  if [ "$1" = windows ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all "$wine64" "$2" --output-dir "$windows_out"
  else
    "$2" --output-dir "$work/out"
  fi
}

printf 'source %d MiB, split size %d bytes, %d rounds\n' "$size_mib" "$split" "$rounds"
printf '%-10s %-10s %5s %9s %11s %9s\n' set checksums files "linux s" "windows s" "win/linux"
for mode in scrambled plain; do
  password=
  [ "$mode" = scrambled ] && password=bench-password
  declare -A file0
  for system in linux windows; do
    mkdir -p "$work/set-$mode-$system"
    file0[$system]=$(FARROWDECK_PASSWORD=$password "$pack" "$work/app" "$work/source.bin" \
      "$work/set-$mode-$system" "$split" "$system")
    stem=${file0[$system]%.*}
    mv "$stem.sha256" "$stem.sha256.away"
  done
  files=$(ls "$work/set-$mode-linux" | grep -c -v sha256)

  for sums in without with; do
    for system in linux windows; do
      stem=${file0[$system]%.*}
      [ "$sums" = with ] && mv "$stem.sha256.away" "$stem.sha256"
      rm -f "$work/$system-$mode-$sums"
    done
    for round in $(seq "$rounds"); do
      for system in $([ $((round % 2)) = 1 ] && echo "linux windows" || echo "windows linux"); do
        rm -f "$work/out/source.bin"
        FARROWDECK_PASSWORD=$password measure "$work/$system-$mode-$sums" run_stub "$system" "${file0[$system]}"
        if [ "$round" = 1 ] && ! cmp -s "$work/out/source.bin" "$work/source.bin"; then
          echo "the $system stub's output differs from the source ($mode, $sums checksums)" >&2
          exit 1
        fi
      done
    done
    awk -v mode="$mode" -v sums="$sums" -v files="$files" -v l="$(median "$work/linux-$mode-$sums")" \
      -v w="$(median "$work/windows-$mode-$sums")" \
      'BEGIN { printf "%-10s %-10s %5d %9.3f %11.3f %9.2f\n", mode, sums, files, l, w, w / l }'
  done
  rm -rf "$work/set-$mode-linux" "$work/set-$mode-windows" "$work/out/source.bin"
  unset file0
done
