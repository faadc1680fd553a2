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
;   ICON             the program's icon file (farrowdeck.ico), for the
;                    installer and the uninstaller; left out by a build
;                    without icons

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
; The mutex that the desktop program holds while it runs (win32app/main.cpp).
!define RUNNING_MARK "Local\Farrowdeck.Running"
; The exit code of a run that stopped before it was done, or that could not
; remove every file.
!define FAILED 2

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

!ifdef ICON
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!endif

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Stops while the desktop program runs: its files are in use, and neither
; replacing nor removing them can be done whole. Interactive runs ask for it
; to be closed and look again; a silent one (/S) ends with ${FAILED} before it
; has changed anything.
!macro WAIT_FOR_RUNNING_COPY UN
Function ${UN}waitForRunningCopy
  retry:
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p.r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Farrowdeck is running. Close every Farrowdeck window, then choose Retry; Cancel stops here and changes nothing." \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "Farrowdeck is running: nothing was changed."
    SetErrorLevel ${FAILED}
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_RUNNING_COPY ""
!insertmacro WAIT_FOR_RUNNING_COPY "un."

Function .onInit
  SetShellVarContext current
  Call waitForRunningCopy
FunctionEnd

Function un.onInit
  SetShellVarContext current
  Call un.waitForRunningCopy
FunctionEnd

; Deletes a file and adds it to the list in $R9 when it is still there (in
; use by a program that holds no mark, or locked).
!macro REMOVE FILE
  Delete "${FILE}"
  ${If} ${FileExists} "${FILE}"
    StrCpy $R9 "$R9$\r$\n${FILE}"
  ${EndIf}
!macroend

Section "Farrowdeck"
  ; A file that cannot be written (in use) sets the error flag: the run then
  ; still records the installation, so that the uninstaller takes away what
  ; did go in, and ends with ${FAILED}.
  ClearErrors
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
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Some of Farrowdeck's files could not be written in $INSTDIR (a program may be using them). Close it and run the installer again." /SD IDOK
    DetailPrint "Some files could not be written."
    SetErrorLevel ${FAILED}
  ${EndIf}

!if ${DESKTOP_PROGRAM} == 1
  ; The program's icon: the first (and only) icon group of farrowdeck.exe.
  CreateShortCut "${SHORTCUT}" "$INSTDIR\farrowdeck.exe" "" "$INSTDIR\farrowdeck.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\farrowdeck.exe,0"
!else
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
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
; When a file of ours cannot be removed, the uninstaller and the uninstall
; entry stay too, so that nothing is left without a way to remove it, and
; the run ends with ${FAILED}. (Farrowdeck.dll holds no COM class and no
; program loads it but regsvr32: Explorer's verb runs farrowdeck.exe.)
Section "Uninstall"
  StrCpy $R9 ""
  UnRegDLL "$INSTDIR\Farrowdeck.dll"
  !insertmacro REMOVE "$INSTDIR\farrowdeck.exe"
  !insertmacro REMOVE "$INSTDIR\farrowdeck-cli.exe"
  !insertmacro REMOVE "$INSTDIR\Farrowdeck.dll"
  !insertmacro REMOVE "$INSTDIR\README.txt"
  !insertmacro REMOVE "$INSTDIR\stubW\stub.exe"
  RMDir "$INSTDIR\stubW"
  !insertmacro REMOVE "$INSTDIR\stubL\stub"
  RMDir "$INSTDIR\stubL"
  !insertmacro REMOVE "$INSTDIR\help\Farrowdeck.htm"
  RMDir "$INSTDIR\help"
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "These files could not be removed (a program may be using them):$R9$\r$\nClose it and run the uninstaller again." /SD IDOK
    DetailPrint "Not removed:$R9"
    SetErrorLevel ${FAILED}
    Abort
  ${EndIf}
  Delete "${SHORTCUT}"
  ; Run in place (_?=), the uninstaller cannot remove itself; whoever runs
  ; it so removes it.
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${OPTIONS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Quorvane"
  RMDir "$INSTDIR"
SectionEnd
