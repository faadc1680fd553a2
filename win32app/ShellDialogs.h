#pragma once
// The system's open dialog and folder chooser: windows of the shell that
// the program shows as its own, as the Qt program shows its toolkit's.
// Opening documents and starting programs through the shell is
// platform/win32/ShellCalls.h's.

#include <windows.h>

#include <string>

namespace farrowdeck::win32app {

// The system's open dialog for one file ("All Files"), starting at
// `lastFile`; empty when the user cancels.
std::wstring chooseFile(HWND owner, const std::wstring& lastFile);

// The system's folder chooser titled `title`, opened at `startFolder` when
// it is not empty; the chosen folder's path, or empty on cancel (or when
// the choice has no file-system path).
std::wstring chooseFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder);

}  // namespace farrowdeck::win32app
