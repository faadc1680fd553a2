/*
 * Builds the Explorer menu verb that starts the desktop program from the library's own folder, and
 * refuses folders whose names would break the command line.
 */
#include "shellext/explorer/ExplorerEntry.h"

#include "shellext/ContextMenuEntries.h"
#include "support/PathPieces.h"

namespace farrowdeck::shellext {

std::optional<std::string> unusableLibraryPath(std::string_view libraryPath)
{
    const std::string folder = folderPart(libraryPath, PathStyle::Windows);
    if (folder.empty())
        return "the library's path names no folder";
    for (const char c : folder) {
        if (c == '%')
            return "the folder's name holds \"%\", which Explorer would replace in the command";
        if (c == '"')
            return "the folder's name holds a quote";
        // The cast keeps bytes above 0x7f, as in UTF-8 names, from counting as negative and so as
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the folder's name holds a control character";
    }
    return std::nullopt;
}

std::optional<platform::FileVerb> explorerVerb(std::string_view libraryPath)
{
    if (unusableLibraryPath(libraryPath))
        return std::nullopt;
    const std::string program = folderPart(libraryPath, PathStyle::Windows) + DesktopProgramFileName;
    // Both parts are quoted because either path may hold spaces; Explorer puts the chosen file in
    // place of %1.
    return platform::FileVerb{ExplorerVerbName, ActionName, program, "\"" + program + "\" \"%1\""};
}

}  // namespace farrowdeck::shellext
