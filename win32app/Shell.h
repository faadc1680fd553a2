#pragma once
// What the program asks of the Windows shell: opening a document or an
// address, starting regsvr32 on the Explorer entry's library, and the
// system's open dialog and folder chooser.

#include <windows.h>

#include <string>

namespace farrowdeck::win32app {

// The verb "open" on `target`, no parameters, no working folder,
// SW_SHOWNORMAL, `owner` as the owner window. The result is not looked at:
// a missing page or browser leaves the program as it was.
void shellOpen(HWND owner, const std::wstring& target);

// regsvr32's parameters for the library at `libraryPath`: "/s" and the
// path to register it, "/u /s" and the path to unregister it. The path is
// quoted, so a folder with spaces (a volume without short names) stays one
// argument.
std::wstring registrarParameters(bool add, const std::wstring& libraryPath);

// Starts the system's regsvr32 (from the system folder, never one found
// elsewhere) through the shell with those parameters, without waiting.
// Raises ArchiveError "Cannot find <path>" when the library is missing.
void startRegistrar(HWND owner, bool add, const std::string& libraryPath);

// The system's open dialog for one file ("All Files"), starting at
// `lastFile`; empty when the user cancels.
std::wstring chooseFile(HWND owner, const std::wstring& lastFile);

// The system's folder chooser titled `title`, opened at `startFolder` when
// it is not empty; the chosen folder's path, or empty on cancel (or when
// the choice has no file-system path).
std::wstring chooseFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder);

}  // namespace farrowdeck::win32app
