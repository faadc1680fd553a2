#!/usr/bin/env bash
# Installs the Debian packages that Farrowdeck needs, in two sets:
#   install-deps.sh run    building the programs and the Debian package, and
#                          what the desktop program needs at run time
#                          (scripts/run.sh)
#   install-deps.sh test   all of that, and what the tests and benchmarks
#                          need: test libraries, clang, Wine, Thunar, Xvfb,
#                          lintian ... (scripts/test.sh; the default)
# `--list` after the set prints its packages instead. Safe to run again:
# apt-get skips what is already there. Run as root it calls apt-get itself;
# run as a user it uses sudo (and says so when sudo is missing).
set -euo pipefail

run_packages=(
  # build: the stubs are part of every build (the Linux one against musl,
  # the Windows one with mingw-w64)
  cmake ninja-build g++ pkg-config musl-tools g++-mingw-w64-x86-64-posix
  qt6-base-dev libgl-dev
  libssl-dev
  # the Debian package: its hardening flags and dependencies (dpkg-dev),
  # and file, which CPack uses to find the programs
  dpkg-dev file
  # the desktop program at run time: opening the help page and links, and
  # the look of the user's desktop
  xdg-utils qt6-gtk-platformtheme
)
test_packages=(
  # tests and benchmarks (clang builds the fuzz target; wine64 runs the
  # Windows stub and command line)
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev python3 python3-cryptography
  time fonts-dejavu-core wine64
  # signing a set for Windows (pack --sign runs osslsigncode) and checking
  # the signature; openssl makes the tests' certificate
  osslsigncode openssl
  # the Windows installer (makensis), built with the Windows programs for
  # the tests that install and uninstall it under Wine; the icons in the
  # Windows programs' resources (wrestool, icotool) and the installed
  # shortcut (lnkinfo), read by tools that parse them
  nsis icoutils liblnk-utils
  # what the desktop reads, checked by the desktop's own programs
  desktop-file-utils libglib2.0-bin appstream libxml2-utils groff-base man-db imagemagick
  thunar xvfb xdotool dbus at-spi2-core python3-gi python3-pyatspi gir1.2-atspi-2.0
  gir1.2-gdkpixbuf-2.0 librsvg2-common
  # screenshots read back as a person would: the windows', and the Windows
  # console's (the console progress test)
  tesseract-ocr tesseract-ocr-eng
  # the Debian package, checked against Debian's policy
  lintian
)

case "${1:-test}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: install-deps.sh [run | test] [--list]" >&2
  exit 2
  ;;
esac
if [ "${2:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "Install them as root (su -c 'apt-get install ...'), or run this script as root." >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
