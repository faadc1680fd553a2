#!/usr/bin/env bash
# A newcomer's first command is light: scripts/run.sh installs the "run" set
# of install-deps.sh, which leaves out what only the tests need, and the
# "run" preset it builds with configures without any of it (the test
# libraries are hidden from CMake here, as on a machine that lacks them).
# Every package named exists in the archive this machine uses.
# Usage: run_packages.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() { echo "FAIL: $*"; exit 1; }

run=$(bash "$source/scripts/install-deps.sh" run --list)
test=$(bash "$source/scripts/install-deps.sh" test --list)
for package in wine64 thunar xvfb xdotool libgtest-dev googletest libbenchmark-dev clang lintian nsis; do
  grep -qx "$package" <<<"$run" && fail "install-deps.sh run installs $package, which only the tests need"
  grep -qx "$package" <<<"$test" || fail "install-deps.sh test does not install $package"
done
# What the build itself needs stays in the run set.
for package in cmake ninja-build musl-tools g++-mingw-w64-x86-64-posix qt6-base-dev dpkg-dev xdg-utils; do
  grep -qx "$package" <<<"$run" || fail "install-deps.sh run lacks $package"
done
extra=$(comm -23 <(sort <<<"$run") <(sort <<<"$test"))
[ -z "$extra" ] || fail "the test set lacks what the run set has: $extra"
# shellcheck disable=SC2086 # one name a word
known=$(apt-cache show --no-all-versions $test 2>/dev/null | sed -n 's/^Package: //p' | sort -u)
unknown=$(comm -23 <(sort -u <<<"$test") <(echo "$known"))
[ -z "$unknown" ] || fail "no such package in the archive: $unknown"
if bash "$source/scripts/install-deps.sh" bogus --list >/dev/null 2>&1; then
  fail "install-deps.sh takes an unknown set"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source"
if ! cmake --preset run -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  fail "the run preset needs a test package to configure"
fi
grep -q "^FARROWDECK_BUILD_TESTS:BOOL=OFF" "$work/build/CMakeCache.txt" || fail "the run preset builds the tests"
grep -q "^FARROWDECK_WINDOWS_PROGRAMS:BOOL=OFF" "$work/build/CMakeCache.txt" ||
  fail "the run preset cross-builds the Windows programs"
echo "run set: $(wc -l <<<"$run") packages, test set: $(wc -l <<<"$test"); the run preset configures without the test packages"
