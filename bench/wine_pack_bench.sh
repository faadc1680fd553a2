#!/usr/bin/env bash
# Packs a random file (1 GiB by default) into 100 MB parts with the Windows
# command line under Wine and with the Linux one, side by side in one run,
# with and without the checksum file, and prints each time as a ratio to
# the Linux program's. Goal: farrowdeck-cli.exe within 1.5x of farrowdeck-cli.
#
#   TMPDIR=/dev/shm bash bench/wine_pack_bench.sh [size-in-MiB] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
runs=${2:-3}
linux=build/dev/bin/farrowdeck-cli
windows=build/dev/bin/farrowdeck-cli.exe
[ -x "$linux" ] && [ -f "$windows" ] || { echo "build first: cmake --build --preset dev" >&2; exit 1; }
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)

work=$(mktemp -d "${TMPDIR:-/tmp}/farrowdeck-bench.XXXXXX")
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
trap 'WINEPREFIX=$work/wine-prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/in/source.bin"
cat "$work/in/source.bin" >/dev/null
# The prefix made and its server kept up outside the timing, as the tests do.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
bash tests/wine-prefix.sh start "$WINEPREFIX" "$wine64" "$wineserver" >/dev/null

seconds() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(date +%s.%N)
  FARROWDECK_PASSWORD=bench-password "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

declare -A best
ways=(linux linux+sums windows windows+sums)
for run in $(seq "$runs"); do
  for way in "${ways[@]}"; do
    args=(pack "$work/in/source.bin" --split 100MB --output-dir "$work/out" --quiet)
    case $way in *+sums) ;; *) args+=(--no-manifest) ;; esac
    case $way in
      linux*) t=$(seconds "$linux" "${args[@]}") ;;
      windows*) t=$(seconds "$wine64" "$windows" "${args[@]}") ;;
    esac
    if [ -z "${best[$way]:-}" ] || [ "$(echo "$t < ${best[$way]}" | bc)" = 1 ]; then best[$way]=$t; fi
  done
done

printf "%-16s %9s %s\n" way seconds "ratio to the Linux program (best of $runs, ${size_mib} MiB)"
for way in "${ways[@]}"; do
  base=${best[linux]}
  case $way in *+sums) base=${best[linux+sums]} ;; esac
  printf "%-16s %9.2f %6.2fx\n" "$way" "${best[$way]}" "$(echo "${best[$way]} / $base" | bc -l)"
done
