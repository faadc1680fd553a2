#!/usr/bin/env bash
# The Windows files' version resources as Windows reads them
# (GetFileVersionInfoW and VerQueryValueW under Wine, through
# version_info.exe): the product, the project's one version, what each file
# is, and its own name.
#   version_info.sh VERSION_INFO_EXE WINE64 WINEPREFIX VERSION APP_DIR [INSTALLER]
set -euo pipefail
reader=$1 wine64=$2 version=$4 app=$5 installer=${6:-}
export WINEPREFIX=$3 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

IFS=. read -r major minor patch <<<"$version"
quad=$major.${minor:-0}.${patch:-0}.0

# file | file type (1 program, 2 library) | description ("*": any) | original name ("-": none)
rows=(
  "$app/farrowdeck-cli.exe|1|Farrowdeck command line|farrowdeck-cli.exe"
  "$app/Farrowdeck.dll|2|Farrowdeck Explorer entry|Farrowdeck.dll"
  "$app/stubW/stub.exe|1|self-extractor|-"
)
# The desktop program, when the build has it.
[ -f "$app/farrowdeck.exe" ] && rows+=("$app/farrowdeck.exe|1|*|farrowdeck.exe")
[ -n "$installer" ] && rows+=("$installer|1|Farrowdeck setup|-")

failed=0
for row in "${rows[@]}"; do
    IFS='|' read -r file type description original <<<"$row"
    shown=$("$wine64" "$reader" "$("$wine64" winepath -w "$file" | tr -d '\r')" | tr -d '\r') || {
        echo "$file: Windows reads no version resource"; failed=1; continue; }
    echo "== $(basename "$file")"
    echo "$shown"
    expect=(
        "ProductName=Farrowdeck"
        "ProductVersion=$version"
        "FileVersion=$version"
        "FixedFileVersion=$quad"
        "FixedProductVersion=$quad"
        "FileType=$type"
    )
    [ "$description" != "*" ] && expect+=("FileDescription=$description")
    [ "$original" != "-" ] && expect+=("OriginalFilename=$original" "InternalName=${original%.*}")
    for line in "${expect[@]}"; do
        grep -qxF -- "$line" <<<"$shown" || { echo "$file: expected $line"; failed=1; }
    done
    grep -qE '^FileDescription=.+' <<<"$shown" || { echo "$file: no description"; failed=1; }
done
exit $failed
