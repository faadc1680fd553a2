// What the Win32 face decides itself, run under Wine: whether the Explorer
// entry is in place, read from the verbs' command lines, and the
// parameters regsvr32 is started with.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/TempDir.h"
#include "win32app/ExplorerEntry.h"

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
    EXPECT_EQ("/s \"C:\\PROGRA~1\\FARROW~1\\Farrowdeck.dll\"",
              registrarParameters(true, "C:\\PROGRA~1\\FARROW~1\\Farrowdeck.dll"));
    // A volume without short names keeps the spaces: still one argument.
    EXPECT_EQ("/u /s \"C:\\My Programs\\Farrowdeck.dll\"", registrarParameters(false, "C:\\My Programs\\Farrowdeck.dll"));
}

// The options window asks query() when it opens: what it shows must be what
// the registry holds, read through the same verbs the library writes.
class ExplorerEntryQuery : public testing::Test {
protected:
    static constexpr char TestVerbs[] = "Software\\FarrowdeckTest\\Win32App\\*\\shell";

    void TearDown() override
    {
        std::error_code ignored;
        verbs.remove("Farrowdeck.Pack", ignored);
        verbs.remove("Other.Open", ignored);
    }

    // The folder as the program knows its own: the Windows form, with its
    // trailing backslash.
    std::string appFolder() const
    {
        std::string folder = app.path();
        std::replace(folder.begin(), folder.end(), '/', '\\');
        return folder + "\\";
    }
    void add(const std::string& name, const std::string& command)
    {
        std::error_code error;
        ASSERT_TRUE(verbs.add({name, "Menu text", "", command}, error)) << error.message();
    }
    ContextMenuState query() { return ExplorerEntry(nullptr, appFolder(), verbs).query(); }

    test::TempDir app;
    platform::FileVerbs verbs{TestVerbs};
};

TEST_F(ExplorerEntryQuery, ShowsWhatTheRegistryHolds)
{
    // Without the library nothing can be changed, whatever the menu holds.
    add("Farrowdeck.Pack", std::string("\"") + appFolder() + "farrowdeck.exe\" \"%1\"");
    EXPECT_EQ(ContextMenuState::NoRegistrar, query());

    test::writeFile(app.file("Farrowdeck.dll"), "MZ");
    EXPECT_EQ(ContextMenuState::InPlace, query());

    std::error_code error;
    ASSERT_TRUE(verbs.remove("Farrowdeck.Pack", error)) << error.message();
    EXPECT_EQ(ContextMenuState::Absent, query());

    // Another copy's verb: some entry is there, but not this program's.
    add("Other.Open", "\"D:\\Old\\farrowdeck.exe\" \"%1\"");
    EXPECT_EQ(ContextMenuState::Partly, query());
}

}  // namespace
}  // namespace farrowdeck::win32app
