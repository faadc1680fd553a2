; The per-user installer for Windows, farrowdeck-<version>-setup.exe, built
; by makensis in the Windows build (cmake/WindowsInstaller.cmake gives the
; defines below). It needs no administrator rights: everything goes into
; the user's own folders and HKEY_CURRENT_USER, and the uninstaller takes
; all of it away again.
;
;   VERSION          the project's version ("1.7")
;   VERSION_QUAD     the same as four numbers ("1.7.0.0")
;   APP_DIR          the build's program folder (farrowdeck-cli.exe,
;                    Farrowdeck.dll, stubW\stub.exe, stubL\stub, and
;                    farrowdeck.exe when DESKTOP_PROGRAM is 1)
;   SOURCE_DIR       the source tree (the README)
;   HELP_PAGE        the quick start written for Windows (help\Farrowdeck.htm)
;   DESKTOP_PROGRAM  1 when the build has the desktop program
;   OUTFILE          the installer to write

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Farrowdeck"
!define OPTIONS_KEY "Software\Quorvane\Farrowdeck"
!define SHORTCUT "$SMPROGRAMS\Farrowdeck.lnk"

Name "Farrowdeck ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Farrowdeck"
; A second run installs over the first, wherever that went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Farrowdeck"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Farrowdeck setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Quorvane"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Quorvane"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Farrowdeck"
  SetOutPath "$INSTDIR"
  File "${APP_DIR}/farrowdeck-cli.exe"
  File "${APP_DIR}/Farrowdeck.dll"
!if ${DESKTOP_PROGRAM} == 1
  File "${APP_DIR}/farrowdeck.exe"
!endif
  File "/oname=README.txt" "${SOURCE_DIR}/cmake/windows-readme.txt"
  SetOutPath "$INSTDIR\stubW"
  File "${APP_DIR}/stubW/stub.exe"
  SetOutPath "$INSTDIR\stubL"
  File "${APP_DIR}/stubL/stub"
  SetOutPath "$INSTDIR\help"
  File "${HELP_PAGE}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

!if ${DESKTOP_PROGRAM} == 1
  CreateShortCut "${SHORTCUT}" "$INSTDIR\farrowdeck.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\farrowdeck.exe"
!else
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\farrowdeck-cli.exe"
!endif
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Farrowdeck"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quorvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; The Explorer entry, and the option that the desktop program's options
  ; window shows: ticked only when the entry is really there.
  ClearErrors
  RegDLL "$INSTDIR\Farrowdeck.dll"
  ${If} ${Errors}
    DetailPrint "The Explorer entry could not be added."
    WriteRegDWORD HKCU "${OPTIONS_KEY}" "addToContextMenu" 0
  ${Else}
    WriteRegDWORD HKCU "${OPTIONS_KEY}" "addToContextMenu" 1
  ${EndIf}
SectionEnd

; Removes what the installer put there, file by file: a folder the user
; chose may hold files of the user's own, and those stay (with the folder).
Section "Uninstall"
  UnRegDLL "$INSTDIR\Farrowdeck.dll"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\farrowdeck.exe"
  Delete "$INSTDIR\farrowdeck-cli.exe"
  Delete "$INSTDIR\Farrowdeck.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\stubW\stub.exe"
  RMDir "$INSTDIR\stubW"
  Delete "$INSTDIR\stubL\stub"
  RMDir "$INSTDIR\stubL"
  Delete "$INSTDIR\help\Farrowdeck.htm"
  RMDir "$INSTDIR\help"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${OPTIONS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Quorvane"
  RMDir "$INSTDIR"
SectionEnd
