// What Explorer's "Pack with Farrowdeck" verb holds for a library at a given
// path: the quoted program beside it, and the paths that cannot go into a
// command line. Runs on Linux and, in the Windows build, under Wine.
#include <gtest/gtest.h>

#include "shellext/explorer/ExplorerEntry.h"

namespace farrowdeck::shellext {
namespace {

TEST(ExplorerEntry, TheVerbStartsTheProgramBesideTheLibraryOnTheChosenFile)
{
    const struct {
        const char* library;
        const char* program;
    } rows[] = {
        {"C:\\Users\\Ann\\AppData\\Local\\Programs\\Farrowdeck\\Farrowdeck.dll",
         "C:\\Users\\Ann\\AppData\\Local\\Programs\\Farrowdeck\\farrowdeck.exe"},
        // Spaces are why the program is quoted.
        {"C:\\Program Files\\Farrowdeck\\Farrowdeck.dll", "C:\\Program Files\\Farrowdeck\\farrowdeck.exe"},
        {"C:\\Users\\Zo\xc3\xab\\Farrowdeck 1.7\\Farrowdeck.dll", "C:\\Users\\Zo\xc3\xab\\Farrowdeck 1.7\\farrowdeck.exe"},
        {"\\\\server\\share\\tools\\Farrowdeck.dll", "\\\\server\\share\\tools\\farrowdeck.exe"},
        {"D:\\Farrowdeck.dll", "D:\\farrowdeck.exe"},
        // Only the folder goes into the command: the library's own name may
        // hold anything.
        {"C:\\Tools\\Farrowdeck%1.dll", "C:\\Tools\\farrowdeck.exe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        EXPECT_EQ(std::nullopt, unusableLibraryPath(row.library));
        const auto verb = explorerVerb(row.library);
        ASSERT_TRUE(verb);
        EXPECT_EQ("Farrowdeck.Pack", verb->name);
        EXPECT_EQ("Pack with Farrowdeck", verb->text);
        EXPECT_EQ(row.program, verb->icon);
        const std::string program = row.program;
        EXPECT_EQ('"' + program + "\" \"%1\"", verb->command);
    }
}

TEST(ExplorerEntry, AFolderThatWouldChangeTheCommandIsRefused)
{
    const struct {
        const char* library;
        const char* reason;
    } rows[] = {
        // Explorer would put the file's path, or something else, in place
        // of %1, %D ... and start another program.
        {"C:\\Users\\Ann\\100%1\\Farrowdeck.dll", "%"},
        {"C:\\Tools\\50%Done\\Farrowdeck.dll", "%"},
        {"C:\\a\"b\\Farrowdeck.dll", "quote"},
        {"C:\\a\tb\\Farrowdeck.dll", "control character"},
        {"C:\\a\nb\\Farrowdeck.dll", "control character"},
        {"Farrowdeck.dll", "no folder"},
        {"", "no folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library);
        const auto why = unusableLibraryPath(row.library);
        ASSERT_TRUE(why);
        EXPECT_NE(std::string::npos, why->find(row.reason)) << *why;
        EXPECT_EQ(std::nullopt, explorerVerb(row.library));
    }
}

}  // namespace
}  // namespace farrowdeck::shellext
