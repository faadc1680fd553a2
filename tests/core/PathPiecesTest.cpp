/*
 * Checks how paths are shortened for a length limit and how they are split into folder, name,
 * extension and stem, in both the Windows and the Posix style. The shortening cases are written
 * once as Windows paths and translated for the second style, so both must follow the same rules.
 * The colon and the backslash get cases of their own, as they separate only in the Windows style.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/PathPieces.h"

namespace farrowdeck {
namespace {

struct ShortenCase {
    std::string path;
    int limit;
    std::string expected;
};

// Paths without a drive change only in their separators: \\server\share becomes //server/share.
std::string posix(std::string path)
{
    // "C:\a\b" -> "/c/a/b": the drive becomes a top folder of the same
    // length, so the lengths in the cases carry over.
    if (path.size() >= 2 && path[1] == ':')
        path = std::string("/") + static_cast<char>(std::tolower(path[0])) + path.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

const std::string Name49(49, 'n');
const std::string Name50(50, 'm');

// A path within the limit comes back unchanged. Otherwise leading folders give way to "..", and
// what follows it, separator included, may fill the limit: with 10, "\b\c\d.exe" is exactly 10
// characters, so the result has 12. The file name is kept whole even when it alone is too long, as
// with Name50.
std::vector<ShortenCase> windowsCases()
{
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
        // An unshortened result still has its drive, which replacing the separators would leave as
        // "C:" where the translated path has "/c". Shortened ones begin with ".." and need no more
        // than the replacement.
        if (c.expected == c.path)
            expected = path;
        EXPECT_EQ(expected, ShortenPath(path, c.limit, PathStyle::Posix)) << path;
    }
}

TEST(ShortenPath, ColonSplitsOnlyInTheWindowsStyle)
{
    // 52 characters are over the limit, and the colon counts as the separator before the name, so
    // the drive gives way to "..".
    EXPECT_EQ("..\\" + Name50, ShortenPath("C:" + Name50, 50, PathStyle::Windows));
    // A colon is an ordinary character in our paths.
    EXPECT_EQ("weird:name.txt", ShortenPath("weird:name.txt", 5, PathStyle::Posix));
    // A backslash too.
    EXPECT_EQ("../dir\\x", ShortenPath("/top/dir\\x", 5, PathStyle::Posix));
}

// The pieces fit together: folder + name is the path, base + extension is the name, and folder +
// base is the stem.
struct PiecesCase {
    std::string path;
    PathStyle style;
    std::string folder, name, extension, base, stem;
};

TEST(PathPieces, SplitsAtTheLastSeparatorAndTheLastDot)
{
    // The dot is looked for in the name only, so v1.2 in a folder gives README no extension. A
    // leading dot counts like any other, which leaves .profile with an empty base name.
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
    // A Windows folder without a separator gets a backslash, and so does the one holding both
    // kinds. In the Posix style the backslash is part of a name and changes nothing.
    const struct {
        std::string folder;
        PathStyle style;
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

}  // namespace
}  // namespace farrowdeck
