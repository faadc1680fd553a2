// The atomic set's promises that hold on every system; this file is built
// for Linux and, with the Windows build, run under Wine (where a file or a
// folder that a handle holds is removed only when the handle goes).

#include <gtest/gtest.h>

#include <filesystem>

#include "core/PutInSet.h"
#include "commit/AtomicFileSet.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using platform::AtomicFileSet;

TEST(AtomicFileSet, NothingAppearsUnderFinalNamesBeforeCommit)
{
    TempDir dir;
    AtomicFileSet set;
    put(set, dir.file("a.exe"), "zero");
    put(set, dir.file("a.1"), "one");
    EXPECT_FALSE(fs::exists(dir.file("a.exe")));
    EXPECT_FALSE(fs::exists(dir.file("a.1")));
    ASSERT_EQ(1u, folderEntries(dir.path()).size());
    EXPECT_EQ(0u, folderEntries(dir.path())[0].find(platform::PartialFolderPrefix));

    std::error_code error;
    ASSERT_TRUE(set.commit(AtomicFileSet::Replace::Never, error)) << error.message();
    EXPECT_EQ((std::vector<std::string>{"a.1", "a.exe"}), folderEntries(dir.path()));
    EXPECT_EQ("zero", readFile(dir.file("a.exe")));
    EXPECT_EQ("one", readFile(dir.file("a.1")));
}

TEST(AtomicFileSet, AbandonAndDestructionRemoveOnlyTheirOwnFiles)
{
    TempDir dir;
    writeFile(dir.file("a.2"), "notes");
    {
        AtomicFileSet set;
        put(set, dir.file("a.exe"), "zero");
        put(set, dir.file("a.2"), "two");
    }
    EXPECT_EQ((std::vector<std::string>{"a.2"}), folderEntries(dir.path()));
    EXPECT_EQ("notes", readFile(dir.file("a.2")));

    AtomicFileSet set;
    put(set, dir.file("a.exe"), "zero");
    set.abandon();
    EXPECT_EQ((std::vector<std::string>{"a.2"}), folderEntries(dir.path()));
}

}  // namespace
}  // namespace farrowdeck::test
