#!/usr/bin/env bash
# The options as the Win32 program saves them, read back with Windows' own
# reg command: written by forms_tests.exe under Wine to its test key.
#   windows_options.sh FORMS_TESTS_EXE WINE64 WINEPREFIX
set -euo pipefail
tests=$1 wine64=$2
export WINEPREFIX=$3 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
"$wine64" "$tests" --gtest_filter='RegistryOptionStore.SavedOptionsLoadBackAndLieUnderTheKey' >/dev/null
shown=$("$wine64" reg query 'HKCU\Software\Quorvane\FarrowdeckFormsTest' | tr -d '\r')
echo "$shown"
grep -Eq '^ +addToContextMenu +REG_DWORD +0x0$' <<<"$shown"
grep -Eq '^ +selfExtractorRunsOn +REG_SZ +linux$' <<<"$shown"
