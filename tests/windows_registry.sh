#!/usr/bin/env bash
# The Windows program's options as Windows itself shows them: written by the
# Windows core tests under Wine, read back with reg query.
#   windows_registry.sh CORE_TESTS_EXE WINE64 WINEPREFIX
set -euo pipefail
tests=$1 wine64=$2
export WINEPREFIX=$3 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
"$wine64" "$tests" --gtest_filter=Settings.TheProgramsOptionsGoUnderTheUsersKey >/dev/null
shown=$("$wine64" reg query 'HKCU\Software\Quorvane\Farrowdeck' | tr -d '\r')
echo "$shown"
grep -Eq '^ +addToContextMenu +REG_DWORD +0x1$' <<<"$shown"
grep -Eq '^ +selfExtractor +REG_SZ +linux$' <<<"$shown"
# Nothing under the machine's key: no administrator rights were needed.
if "$wine64" reg query 'HKLM\Software\Quorvane\Farrowdeck' >/dev/null 2>&1; then
    echo "options were written under HKEY_LOCAL_MACHINE"; exit 1
fi
