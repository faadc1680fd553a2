# Reading a screenshot as a person would: sourced by the tests that check
# that a window's key texts can be read whole. ocr_expect PNG TEXT...
# reads PNG with tesseract (enlarged three times, in grey: the windows'
# 11-pixel fonts are too small for it as they are) and calls fail for
# each TEXT that is not among what it read. The caller defines fail.
ocr_expect() {
  local png=$1 read
  shift
  if [ ! -s "$png" ]; then
    fail "no screenshot $png"
    return
  fi
  read=$(convert "$png" -resize 300% -colorspace Gray png:- |
         OMP_THREAD_LIMIT=1 tesseract stdin stdout --psm 6 2>/dev/null | tr -s ' ')
  local text
  for text in "$@"; do
    grep -qF -- "$text" <<<"$read" || fail "$(basename "$png"): \"$text\" cannot be read; tesseract read: $read"
  done
}
