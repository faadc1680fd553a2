/*
 * Checks path shortening, the cutting of a path into its parts, and the separator search that both
 * parts and names depend on, against tables of literal results. The shortening rows are written
 * once in Windows form, and a small translator rewrites them so that the same rows also check the
 * other style. The last two tests pin the search itself, by offset and by pointer. The tests share
 * only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/PathSplit.h"
#include "support/PathPieces.h"

namespace farrowdeck {
namespace {

struct ShortenCase {
    std::string path;
    // Not a cap on the whole result: with limit 10 the expected "..\b\c\d.exe" has 12 characters,
    // of which nine follow the "..\" marker.
    int limit;
    std::string expected;
};

std::string posix(std::string path)
{
    // "C:\a\b" -> "/c/a/b": the drive becomes a top folder of the same
    // length, so the lengths in the cases carry over.
    if (path.size() >= 2 && path[1] == ':')
        path = std::string("/") + static_cast<char>(std::tolower(path[0])) + path.substr(2);
    // Runs after the drive step, whose substr(2) still starts with a backslash: "C:\a" becomes
    // "/c\a" and then "/c/a".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// One character below the limit of 50 and exactly on it. Neither name holds a separator, so the
// rows expect it whole even where the marker takes the result to 52 or 53 characters.
const std::string Name49(49, 'n');
const std::string Name50(50, 'm');

std::vector<ShortenCase> windowsCases()
{
    // The limit is inclusive: the path ending in "january.1" is exactly 50 characters and stays,
    // while the one ending in "january.exe" has 52 and loses its drive. In the "\\server" row
    // "folder\file.exe" takes 15 of the 20 allowed; with "share\" it would take 21.
    return {
        {"report.zip", 50, "report.zip"},
        {"C:\\Data\\report.exe", 50, "C:\\Data\\report.exe"},
        {"C:\\Program Files\\Tools\\Output\\archive-of-january.1", 50,
         "C:\\Program Files\\Tools\\Output\\archive-of-january.1"},
        {"C:\\Documents and Settings\\user\\My Documents\\Archives\\2007\\report.exe", 50,
         "..\\user\\My Documents\\Archives\\2007\\report.exe"},
        {"C:\\Program Files\\Tools\\Output\\archive-of-january.exe", 50,
         "..\\Program Files\\Tools\\Output\\archive-of-january.exe"},
        {"D:\\Backup\\" + Name49, 50, "..\\" + Name49},
        {"D:\\Backup\\" + Name50, 50, "..\\" + Name50},
        {"C:\\" + Name50, 50, "..\\" + Name50},
        {"C:\\a\\b\\c\\d.exe", 10, "..\\b\\c\\d.exe"},
        {"\\\\server\\share\\folder\\file.exe", 20, "..\\folder\\file.exe"},
    };
}

TEST(ShortenPath, WindowsStyle)
{
    for (const auto& c : windowsCases())
        EXPECT_EQ(c.expected, ShortenPath(c.path, c.limit, PathStyle::Windows)) << c.path;
}

TEST(ShortenPath, OurStyleGivesTheSameCasesTranslated)
{
    for (const auto& c : windowsCases()) {
        const std::string path = posix(c.path);
        std::string expected = c.expected;
        std::replace(expected.begin(), expected.end(), '\\', '/');
        // An unshortened row expects the input back, and swapping slashes alone would leave
        // "C:/Data/report.exe" where the translated path is "/c/Data/report.exe". Shortened rows
        // have lost the drive, so for them the swap is enough.
        if (c.expected == c.path)
            expected = path;
        EXPECT_EQ(expected, ShortenPath(path, c.limit, PathStyle::Posix)) << path;
    }
}

TEST(ShortenPath, ColonSplitsOnlyInTheWindowsStyle)
{
    // 52 characters, two over the limit. The only place to cut is after the colon, yet the marker
    // is still written with a backslash.
    EXPECT_EQ("..\\" + Name50, ShortenPath("C:" + Name50, 50, PathStyle::Windows));
    // A colon is an ordinary character in our paths.
    EXPECT_EQ("weird:name.txt", ShortenPath("weird:name.txt", 5, PathStyle::Posix));
    // A backslash too.
    EXPECT_EQ("../dir\\x", ShortenPath("/top/dir\\x", 5, PathStyle::Posix));
}

struct PiecesCase {
    std::string path;
    PathStyle style;
    // In each row folder + name gives the path, base + extension gives the name, and folder + base
    // gives the stem. A new row should keep to this.
    std::string folder, name, extension, base, stem;
};

TEST(PathPieces, SplitsAtTheLastSeparatorAndTheLastDot)
{
    // The dot counts only inside the file name, so "v1.2/README" has no extension. A leading dot
    // counts like any other, which leaves ".profile" with an empty base and a stem that is just
    // the folder.
    const PiecesCase cases[] = {
        {"/home/a/report.zip", PathStyle::Posix, "/home/a/", "report.zip", ".zip", "report", "/home/a/report"},
        {"/home/a/a.tar.gz", PathStyle::Posix, "/home/a/", "a.tar.gz", ".gz", "a.tar", "/home/a/a.tar"},
        {"/home/v1.2/README", PathStyle::Posix, "/home/v1.2/", "README", "", "README", "/home/v1.2/README"},
        {"/home/a/.profile", PathStyle::Posix, "/home/a/", ".profile", ".profile", "", "/home/a/"},
        {"trailing.", PathStyle::Posix, "", "trailing.", ".", "trailing", "trailing"},
        {"plain", PathStyle::Posix, "", "plain", "", "plain", "plain"},
        {"C:\\v1.2\\a.tar.gz", PathStyle::Windows, "C:\\v1.2\\", "a.tar.gz", ".gz", "a.tar", "C:\\v1.2\\a.tar"},
        {"C:file.txt", PathStyle::Windows, "C:", "file.txt", ".txt", "file", "C:file"},
        {"a/b.c\\d", PathStyle::Windows, "a/b.c\\", "d", "", "d", "a/b.c\\d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.folder, folderPart(c.path, c.style));
        EXPECT_EQ(c.name, fileNamePart(c.path, c.style));
        EXPECT_EQ(c.extension, extensionPart(c.path, c.style));
        EXPECT_EQ(c.base, baseNamePart(c.path, c.style));
        EXPECT_EQ(c.stem, stemPart(c.path, c.style));
    }
}

TEST(PathPieces, JoinsWithTheFoldersOwnSeparatorOnWindows)
{
    const struct {
        std::string folder;
        PathStyle style;
        // On Windows a folder without a separator gets a backslash, and "/tmp/a\b", which holds
        // both kinds, gets its last one. In the Posix style the backslash is part of a name and
        // has no say.
        char separator;
    } cases[] = {
        {"C:\\out", PathStyle::Windows, '\\'},
        {"C:/out", PathStyle::Windows, '/'},
        {"/tmp/a\\b", PathStyle::Windows, '\\'},
        {"out", PathStyle::Windows, '\\'},
        {"/tmp/a\\b", PathStyle::Posix, '/'},
        {"out", PathStyle::Posix, '/'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(c.separator, separatorAfter(c.folder, c.style));
    }
}

// The one splitter under every folder part, file name and stem, with each
// system's separator set: the file system's, and on Windows the one for a
// name a person gave, where a drive's colon ends the folder part too.
TEST(PathSplit, FileNameStartsAfterTheLastSeparatorOfTheGivenSet)
{
    const struct {
        std::string path;
        const char* separators;
        // Index of the name's first character; equal to the path's length when the name is empty,
        // as 8 for "/home/a/". In "D:sub\x:y" the colon at index 7 is the last separator, so the
        // name starts at 8.
        std::size_t start;
    } cases[] = {
        {"", paths::PosixSeparators, 0},
        {"plain", paths::PosixSeparators, 0},
        {"/", paths::PosixSeparators, 1},
        {"/home/a/report.zip", paths::PosixSeparators, 8},
        {"/home/a/", paths::PosixSeparators, 8},
        {"/home/a//", paths::PosixSeparators, 9},
        {"a\\b", paths::PosixSeparators, 0},
        {"C:report", paths::PosixSeparators, 0},
        {"C:\\Data\\report.exe", paths::WindowsSeparators, 8},
        {"C:/Data\\mixed/report.exe", paths::WindowsSeparators, 14},
        {"C:\\Data\\", paths::WindowsSeparators, 8},
        {"C:report", paths::WindowsSeparators, 0},
        {"\\\\server\\share\\f", paths::WindowsSeparators, 15},
        {"C:report", paths::WindowsNameSeparators, 2},
        {"C:", paths::WindowsNameSeparators, 2},
        {"C:\\Data\\report.exe", paths::WindowsNameSeparators, 8},
        {"D:sub\\x:y", paths::WindowsNameSeparators, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " in \"" + c.separators + "\"");
        EXPECT_EQ(c.start, paths::fileNameStart(c.path.data(), c.path.size(), c.separators));
        // Compares addresses, not text: the result has to point into the string that was passed
        // in.
        EXPECT_EQ(c.path.c_str() + c.start, paths::fileNameOf(c.path.c_str(), c.separators));
    }
}

// The length bounds the search: a separator past it, or a zero byte inside
// it, is no separator.
TEST(PathSplit, ReadsOnlyTheGivenLengthAndNeverTakesTheTerminator)
{
    const std::string path("ab/cd/ef", 8);
    // Four characters are "ab/c", so the slash at index 2 gives 3 and the one at index 5 is out of
    // reach. Two characters are "ab", with no separator.
    EXPECT_EQ(3u, paths::fileNameStart(path.data(), 4, paths::PosixSeparators));
    EXPECT_EQ(0u, paths::fileNameStart(path.data(), 2, paths::PosixSeparators));
    const char withZero[] = {'a', '\0', 'b'};
    // The separator set is itself a zero-terminated string, so a lookup in the manner of strchr
    // would match the zero byte and give 2 here.
    EXPECT_EQ(0u, paths::fileNameStart(withZero, sizeof withZero, paths::WindowsNameSeparators));
    EXPECT_FALSE(paths::isSeparator('\0', paths::PosixSeparators));
    EXPECT_TRUE(paths::isSeparator('/', paths::WindowsSeparators));
    EXPECT_FALSE(paths::isSeparator(':', paths::WindowsSeparators));
    EXPECT_TRUE(paths::isSeparator(':', paths::WindowsNameSeparators));
    EXPECT_FALSE(paths::isSeparator('\\', paths::PosixSeparators));
}

}  // namespace
}  // namespace farrowdeck
