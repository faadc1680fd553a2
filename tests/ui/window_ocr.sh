#!/usr/bin/env bash
# The Linux face's windows rendered offscreen (render_windows) at a scale
# factor, and a few key ones read back by OCR: the texts that were once cut
# or covered must be readable.
# Usage: window_ocr.sh RENDER_WINDOWS SCALE
set -euo pipefail
render=$1 scale=$2
for tool in convert tesseract; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../window_ocr.sh"
status=0
fail() { echo "FAIL: $*"; status=1; }
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale "$render" "$work" >"$work/render.log" 2>&1 ||
  { fail "render_windows failed"; cat "$work/render.log"; }
ocr_expect "$work/summary-crypt-only.png" "Do not split, crypt only" "(classic: readable from the set)"
ocr_expect "$work/summary-encrypted.png" "Password: strong encryption"
ocr_expect "$work/about.png" Farrowdeck Author Website Email
ocr_expect "$work/option-entries-in-place-classic.png" "Classic scrambling hides the file" "Password:"
[ "$status" -eq 0 ] && echo "every key text read back at scale $scale"
exit "$status"
