#!/usr/bin/env bash
# Every variable a configure preset sets is one the project reads: cmake
# warns of any other ("Manually-specified variables were not used"), as
# scripts/run.sh once showed for the run preset, which builds no tests.
# Usage: presets.sh SOURCE_DIR PRESET...
set -euo pipefail
source_dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for preset in "$@"; do
  if ! (cd "$source_dir" && cmake --preset "$preset" -B "$work/$preset") >"$work/$preset.log" 2>&1; then
    cat "$work/$preset.log"
    echo "FAIL: the $preset preset does not configure"
    exit 1
  fi
  if grep -q "not used by the project" "$work/$preset.log"; then
    grep -A4 "not used by the project" "$work/$preset.log"
    echo "FAIL: the $preset preset sets a variable the project does not read"
    exit 1
  fi
done
echo "every preset's variables are read: $*"
