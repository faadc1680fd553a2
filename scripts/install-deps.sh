#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need, and what the desktop program needs at run time. Safe to run again:
# apt-get skips what is already there. Run as root it calls apt-get itself;
# run as a user it uses sudo (and says so when sudo is missing).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config musl-tools clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix
  qt6-base-dev libgl-dev
  libssl-dev
  # tests and benchmarks (wine64 runs the Windows stub)
  libgtest-dev libgmock-dev googletest libbenchmark-dev time fonts-dejavu-core wine64
  # signing a set for Windows (pack --sign), and checking signatures in the
  # tests (openssl makes their certificate)
  osslsigncode openssl
  # the desktop program at run time: opening the help page and links, and
  # the look of the user's desktop
  xdg-utils qt6-gtk-platformtheme
  # what the desktop reads, checked by the desktop's own programs
  desktop-file-utils libglib2.0-bin appstream libxml2-utils groff-base imagemagick
  thunar xvfb xdotool dbus at-spi2-core python3 python3-gi python3-pyatspi gir1.2-atspi-2.0
  gir1.2-gdkpixbuf-2.0 librsvg2-common
  # the Debian package
  dpkg-dev file
)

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
