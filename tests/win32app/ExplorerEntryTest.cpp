// What the Win32 face decides itself, run under Wine: whether the Explorer
// entry is in place, read from the verbs' command lines, and the
// parameters regsvr32 is started with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32app/ExplorerEntry.h"
#include "win32app/Shell.h"

namespace farrowdeck::win32app {
namespace {

using forms::ContextMenuState;

constexpr char Program[] = "C:\\Users\\ann\\AppData\\Local\\Programs\\Farrowdeck\\farrowdeck.exe";

struct EntryCase {
    const char* name;
    std::vector<std::string> commands;
    ContextMenuState expected;
};

TEST(ExplorerEntry, StateFromTheVerbsCommands)
{
    const EntryCase cases[] = {
        {"no verbs", {}, ContextMenuState::Absent},
        {"another program's verb", {"\"C:\\Tools\\edit.exe\" \"%1\""}, ContextMenuState::Absent},
        {"this program, quoted, with the file",
         {"\"C:\\Tools\\edit.exe\" \"%1\"", std::string("\"") + Program + "\" \"%1\""},
         ContextMenuState::InPlace},
        {"this program in other letter case",
         {"\"c:\\users\\ANN\\appdata\\local\\programs\\farrowdeck\\FARROWDECK.EXE\" \"%1\""},
         ContextMenuState::InPlace},
        {"a farrowdeck.exe elsewhere, unquoted", {"C:\\Farrowdeck\\farrowdeck.exe %1"}, ContextMenuState::Partly},
        {"this program without the file", {std::string("\"") + Program + "\""}, ContextMenuState::Partly},
        {"a farrowdeck.exe elsewhere", {"\"D:\\Old\\farrowdeck.exe\" \"%1\""}, ContextMenuState::Partly},
        {"farrowdeck.exe found on the path", {"farrowdeck.exe \"%1\""}, ContextMenuState::Partly},
        {"a name that only ends like ours", {"\"C:\\x\\notfarrowdeck.exe\" \"%1\""}, ContextMenuState::Absent},
    };
    for (const EntryCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, entryState(row.commands, Program));
    }
}

TEST(ExplorerEntry, UnquotedProgramWithoutSpacesIsThisProgram)
{
    EXPECT_EQ(ContextMenuState::InPlace,
              entryState({"C:\\Farrowdeck\\farrowdeck.exe %1"}, "C:\\Farrowdeck\\farrowdeck.exe"));
}

TEST(ExplorerEntry, Regsvr32ParametersQuoteTheLibrary)
{
    EXPECT_EQ(L"/s \"C:\\PROGRA~1\\FARROW~1\\Farrowdeck.dll\"",
              registrarParameters(true, L"C:\\PROGRA~1\\FARROW~1\\Farrowdeck.dll"));
    // A volume without short names keeps the spaces: still one argument.
    EXPECT_EQ(L"/u /s \"C:\\My Programs\\Farrowdeck.dll\"", registrarParameters(false, L"C:\\My Programs\\Farrowdeck.dll"));
}

}  // namespace
}  // namespace farrowdeck::win32app
