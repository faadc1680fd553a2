#!/usr/bin/env bash
# Packs a random file (1 GiB by default) into 100 MB parts and prints the wall
# time of each way as a ratio to `cp` of the same file, all measured side by
# side in one run, plus the peak memory of each.
#
#   bash bench/pack_bench.sh [size-in-MiB] [runs]
#
# Each way of packing runs with the checksum file (the default) and without
# it (--no-manifest). Goals: without the checksum file, with a password
# within 1.2x of cp and without one within 1.1x of cp; with the checksum file
# within 2.0x of cp. The last lines give the CPU time (user + system) of
# each way too, which a machine busy with other work moves less than the
# wall time.
# On a shared machine disk write-back moves the figures from run to run;
# TMPDIR=/dev/shm measures on tmpfs, where only memory and CPU count.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
runs=${2:-3}
cli=${FARROWDECK_CLI:-build/dev/bin/farrowdeck-cli}
[ -x "$cli" ] || { echo "build first: cmake --build --preset dev" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/farrowdeck-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/in/source.bin"
cat "$work/in/source.bin" >/dev/null  # into the page cache

# Prints "<seconds> <peak KiB> <CPU seconds>" for one run of the command.
measure() {
  rm -rf "$work/out" && mkdir -p "$work/out" && sync
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time" >"$work/time.sum"
  mv "$work/time.sum" "$work/time"
  cat "$work/time"
}

declare -A best_time best_mem best_cpu
ways=(cp split pack-plain pack-password pack-plain+sums pack-password+sums)
run_way() {
  case $1 in
    cp) measure cp "$work/in/source.bin" "$work/out/copy.bin" ;;
    split) measure split -b 100M "$work/in/source.bin" "$work/out/part." ;;
    pack-plain) measure "$cli" pack "$work/in/source.bin" --split 100MB --output-dir "$work/out" --quiet \
        --no-password --no-manifest ;;
    pack-password) FARROWDECK_PASSWORD=bench-password \
        measure "$cli" pack "$work/in/source.bin" --split 100MB --output-dir "$work/out" --quiet --no-manifest ;;
    pack-plain+sums) measure "$cli" pack "$work/in/source.bin" --split 100MB --output-dir "$work/out" --quiet \
        --no-password ;;
    pack-password+sums) FARROWDECK_PASSWORD=bench-password \
        measure "$cli" pack "$work/in/source.bin" --split 100MB --output-dir "$work/out" --quiet ;;
  esac
}

# Interleave the ways so that a busy moment of the machine hits them alike;
# keep each way's best run.
for ((r = 0; r < runs; r++)); do
  for way in "${ways[@]}"; do
    read -r t m c < <(run_way "$way")
    if [ -z "${best_time[$way]:-}" ] || awk "BEGIN{exit !($t < ${best_time[$way]})}"; then
      best_time[$way]=$t
    fi
    if [ -z "${best_cpu[$way]:-}" ] || awk "BEGIN{exit !($c < ${best_cpu[$way]})}"; then
      best_cpu[$way]=$c
    fi
    best_mem[$way]=$m
  done
done

# Peak memory must not grow with the source: pack a 16 MiB file as well.
head -c $((16 * 1024 * 1024)) "$work/in/source.bin" >"$work/in/small.bin"
rm -rf "$work/out" && mkdir -p "$work/out"
small_mem=$(FARROWDECK_PASSWORD=bench-password /usr/bin/time -f "%M" \
  "$cli" pack "$work/in/small.bin" --split 100MB --output-dir "$work/out" --quiet 2>&1 >/dev/null)

printf '%-19s %9s %9s %12s %9s\n' way seconds "x cp" "peak KiB" "cpu s"
for way in "${ways[@]}"; do
  printf '%-19s %9s %9.2f %12s %9s\n' "$way" "${best_time[$way]}" \
    "$(awk "BEGIN{c=${best_time[cp]}; if (c < 0.01) c = 0.01; print ${best_time[$way]} / c}")" "${best_mem[$way]}" \
    "${best_cpu[$way]}"
done
printf '\npeak KiB packing 16 MiB with a password and the checksum file: %s (against %s for %s MiB)\n' \
  "$small_mem" "${best_mem[pack-password+sums]}" "$size_mib"
