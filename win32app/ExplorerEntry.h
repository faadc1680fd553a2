#pragma once
// The Explorer entry as the options window sees it: Farrowdeck.dll beside
// the program puts it in place and takes it away through regsvr32, and
// what is in place is read back from the verbs Explorer offers for every
// file (a verb whose command starts this very program).

#include <windows.h>

#include <string>
#include <vector>

#include "forms/OptionAction.h"
#include "platform/win32/FileVerbs.h"

namespace farrowdeck::win32app {

// What `commands` (the verbs' command lines) say about the entry of the
// program at `programPath`: InPlace when one starts this program with the
// file ("%1"), Partly when one names a farrowdeck.exe elsewhere or without
// the file, Absent otherwise. Paths compare without regard to case.
forms::ContextMenuState entryState(const std::vector<std::string>& commands, const std::string& programPath);

// regsvr32's parameters for the library at `libraryPath`: "/s" and the
// path to register it, "/u /s" and the path to unregister it. The path is
// quoted, so a folder with spaces (a volume without short names) stays one
// argument.
std::string registrarParameters(bool add, const std::string& libraryPath);

class ExplorerEntry final : public forms::ContextMenuRegistrar {
public:
    // `appFolder` holds farrowdeck.exe and Farrowdeck.dll (with its
    // trailing backslash); `owner` owns the shell's request; `verbs` are
    // the verbs Explorer offers for every file (tests give a key of their
    // own).
    ExplorerEntry(HWND owner, std::string appFolder, platform::FileVerbs verbs = platform::FileVerbs());

    // NoRegistrar when Farrowdeck.dll is missing; else what the verbs say
    // (entryState).
    forms::ContextMenuState query() override;
    // The system's regsvr32 /s (or /u /s) on the library's short path,
    // through the shell, not waited for. Raises PackError when the
    // library is missing.
    void apply(bool add) override;

private:
    HWND m_owner;
    std::string m_appFolder;
    platform::FileVerbs m_verbs;
};

}  // namespace farrowdeck::win32app
