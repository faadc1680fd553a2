#pragma once
// Explorer's "Pack with Farrowdeck" entry: a static verb for every file that
// starts the desktop program beside Farrowdeck.dll on the chosen file.
// Farrowdeck.dll writes it when regsvr32 registers the library and removes
// it when regsvr32 /u unregisters it. What the verb holds is worked out here,
// apart from the registry, so that the quoting can be checked anywhere.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/FileVerbs.h"

namespace farrowdeck::shellext {

// Our verb's key under HKEY_CURRENT_USER\Software\Classes\*\shell.
inline constexpr char ExplorerVerbName[] = "Farrowdeck.Pack";
// The program the verb starts, in the library's folder.
inline constexpr char DesktopProgramFileName[] = "farrowdeck.exe";

// Why the library's folder cannot go into the verb's command line, or
// nothing when it can. Explorer replaces "%" followed by a letter or digit
// in a command (%1, %L, %D ...), so a folder with "%" would start another
// program than ours; a quote or a control character would end or break the
// quoted path. A path without a folder gives no program path at all.
std::optional<std::string> unusableLibraryPath(std::string_view libraryPath);

// The verb for the library at `libraryPath` (a full Windows path): the menu
// text, the program as its icon, and the command
//   "<folder>\farrowdeck.exe" "%1"
// Nothing when unusableLibraryPath() has a reason.
std::optional<platform::FileVerb> explorerVerb(std::string_view libraryPath);

}  // namespace farrowdeck::shellext
