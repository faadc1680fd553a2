#!/usr/bin/env bash
# An encrypted set of a random file (1 GiB by default) in 100 MB parts with
# its checksum file, on tmpfs: packing against `cp` and rebuilding (the Linux
# stub and `farrowdeck-cli extract`) against `cat`, side by side in one run,
# as ratios; then the key derivation alone (a set of a 1-byte file rebuilt
# by the stub), its time and peak memory from /usr/bin/time -v.
#
#   bash bench/encrypted_bench.sh [size-in-MiB] [runs]
#
# Goal: within 3x of cp / cat plus the key derivation's fixed time, and the
# stub's peak memory within the key derivation's own need plus 16 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
runs=${2:-2}
cli=${FARROWDECK_CLI:-build/dev/bin/farrowdeck-cli}
[ -x "$cli" ] || { echo "build first: cmake --build --preset dev" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/dev/shm}/farrowdeck-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/set" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/in/source.bin"
printf 'bench-password\n' >"$work/pw"
export FARROWDECK_PASSWORD=bench-password

# "<seconds> <peak KiB>" of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}
pack() { rm -rf "$work/set" && mkdir "$work/set" && measure "$cli" pack "$work/in/source.bin" --split 100MB \
           --encrypt --output-dir "$work/set" --quiet --for linux; }
copy() { rm -f "$work/out/copy.bin" && measure cp "$work/in/source.bin" "$work/out/copy.bin"; }
catparts() { rm -f "$work/out/cat.bin" && measure sh -c "cat '$work/set/source.exe' '$work/set'/source.[0-9]* >'$work/out/cat.bin'"; }
stub() { rm -f "$work/out/source.bin" && measure "$work/set/source.exe" --output-dir "$work/out" --force; }
extract() { rm -f "$work/out/source.bin" && measure "$cli" extract "$work/set/source.exe" --output-dir "$work/out" --force --quiet; }

declare -A best mem
keep() {
  if [ -z "${best[$1]:-}" ] || awk "BEGIN{exit !($2 < ${best[$1]})}"; then best[$1]=$2; fi
  mem[$1]=$3
}
# The key derivation alone: each program on a set of one byte, measured in
# the same rounds as the large runs so that both see the same machine.
printf x >"$work/in/tiny"
mkdir -p "$work/tiny"
tinypack() { rm -f "$work/tiny/tiny.exe" "$work/tiny/tiny.sha256" && measure "$cli" pack "$work/in/tiny" \
               --crypt-only --encrypt --output-dir "$work/tiny" --quiet --for linux; }
tinystub() { rm -f "$work/out/tiny" && measure "$work/tiny/tiny.exe" --output-dir "$work/out" --force; }
tinyextract() { rm -f "$work/out/tiny" && measure "$cli" extract "$work/tiny/tiny.exe" --output-dir "$work/out" \
                  --force --quiet; }
for ((r = 0; r < runs; r++)); do
  read -r t m < <(copy); keep cp "$t" "$m"
  read -r t m < <(pack); keep pack "$t" "$m"
  read -r t m < <(tinypack); keep kdfpack "$t" "$m"
  read -r t m < <(catparts); keep cat "$t" "$m"
  read -r t m < <(stub); keep stub "$t" "$m"
  read -r t m < <(tinystub); keep kdfstub "$t" "$m"
  read -r t m < <(extract); keep extract "$t" "$m"
  read -r t m < <(tinyextract); keep kdfextract "$t" "$m"
done
cmp "$work/in/source.bin" "$work/out/source.bin"

printf '%-26s %8s %7s %10s\n' way seconds ratio "peak MiB"
row() { printf '%-26s %8.2f %7.2f %10.1f\n' "$1" "${best[$2]}" "$(awk "BEGIN{print ${best[$2]} / ${best[$3]}}")" \
          "$(awk "BEGIN{print ${mem[$2]} / 1024}")"; }
row "cp" cp cp
row "pack --encrypt (+sums)" pack cp
row "cat of the parts" cat cat
row "stub rebuild" stub cat
row "extract" extract cat
printf 'key derivation (1-byte set): pack %.2f s, stub %.2f s (peak %.1f MiB), extract %.2f s\n' \
  "${best[kdfpack]}" "${best[kdfstub]}" "$(awk "BEGIN{print ${mem[kdfstub]} / 1024}")" "${best[kdfextract]}"
less() { awk "BEGIN{print (${best[$1]} - ${best[$2]}) / ${best[$3]}}"; }
printf 'less the key derivation: pack %.2fx cp, stub %.2fx cat, extract %.2fx cat\n' \
  "$(less pack kdfpack cp)" "$(less stub kdfstub cat)" "$(less extract kdfextract cat)"
