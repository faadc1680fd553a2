/*
 * Checks, with real files and real processes on a POSIX system, what a set of files leaves in a
 * folder when it is committed, refused or cut short by a signal. Each test stages files in its own
 * temporary folder and then looks at the names, bytes and errors that result. Where a process has
 * to die, a forked child does the staging and the parent waits for it before reading the folder
 * they share.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/PutInSet.h"
#include "commit/AtomicFileSet.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using platform::AtomicFileSet;

TEST(AtomicFileSet, CommitWithoutReplaceLeavesTheFolderAsItWasOnAClash)
{
    TempDir dir;
    writeFile(dir.file("a.2"), "notes");
    AtomicFileSet set;
    put(set, dir.file("a.exe"), "zero");
    put(set, dir.file("a.1"), "one");
    put(set, dir.file("a.2"), "two");
    std::error_code error;
    std::string failed;
    EXPECT_FALSE(set.commit(AtomicFileSet::Replace::Never, error, &failed));
    EXPECT_EQ(std::errc::file_exists, error);
    EXPECT_EQ(dir.file("a.2"), failed);
    // The set is still alive here, so the failed commit itself, not the destructor, must have
    // cleared the private folder and kept a.exe and a.1 out.
    EXPECT_EQ((std::vector<std::string>{"a.2"}), folderEntries(dir.path()));
    EXPECT_EQ("notes", readFile(dir.file("a.2")));
}

TEST(AtomicFileSet, LinksAtFinalNamesAreReplacedNeverFollowed)
{
    TempDir dir;
    TempDir outside;
    writeFile(outside.file("target"), "precious");
    ::chmod(outside.file("target").c_str(), 0600);
    fs::create_symlink(outside.file("target"), dir.file("a.1"));
    fs::create_symlink(outside.file("nowhere"), dir.file("a.exe"));

    AtomicFileSet refused;
    put(refused, dir.file("a.exe"), "zero");
    std::error_code error;
    // A dangling link is a name that exists.
    EXPECT_FALSE(refused.commit(AtomicFileSet::Replace::Never, error));
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(outside.file("nowhere")));

    AtomicFileSet replacing;
    put(replacing, dir.file("a.exe"), "zero");
    put(replacing, dir.file("a.1"), "one");
    ASSERT_TRUE(replacing.commit(AtomicFileSet::Replace::Existing, error)) << error.message();
    // is_symlink looks at the name itself, while reading a.1 would follow a link; only both checks
    // together show a regular file with the new bytes.
    EXPECT_FALSE(fs::is_symlink(dir.file("a.1")));
    EXPECT_EQ("one", readFile(dir.file("a.1")));
    EXPECT_EQ("precious", readFile(outside.file("target")));
    struct stat info {};
    ASSERT_EQ(0, ::stat(outside.file("target").c_str(), &info));
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600. A mode set through
    // the link would show here.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_FALSE(fs::exists(outside.file("nowhere")));
}

TEST(AtomicFileSet, FilesOfOneSetShareOneFolder)
{
    TempDir dir;
    TempDir other;
    AtomicFileSet set;
    put(set, dir.file("a.exe"), "zero");
    std::error_code error;
    // The first file ties the set to its folder, so a name in another folder gets a closed File
    // and an error.
    EXPECT_FALSE(set.create(other.file("a.1"), 0644, error).isOpen());
    EXPECT_TRUE(error);
}

TEST(AtomicFileSet, AMissingFolderIsAnError)
{
    TempDir dir;
    AtomicFileSet set;
    std::error_code error;
    // A missing parent folder is reported, not created.
    EXPECT_FALSE(set.create(dir.file("missing/a.exe"), 0644, error).isOpen());
    EXPECT_EQ(std::errc::no_such_file_or_directory, error);
}

TEST(AtomicFileSet, WriteFileAtomicallyReplacesOnlyWhenAsked)
{
    TempDir dir;
    writeFile(dir.file("entry"), "old");
    std::error_code error;
    EXPECT_FALSE(platform::writeFileAtomically(dir.file("entry"), "new", 0644,
                                               AtomicFileSet::Replace::Never, error));
    EXPECT_EQ("old", readFile(dir.file("entry")));
    EXPECT_TRUE(platform::writeFileAtomically(dir.file("entry"), "new", 0755,
                                              AtomicFileSet::Replace::Existing, error));
    EXPECT_EQ("new", readFile(dir.file("entry")));
    // Neither the refused call nor the successful one leaves a private folder behind.
    EXPECT_EQ((std::vector<std::string>{"entry"}), folderEntries(dir.path()));
}

// A terminating signal while a set is written takes its temporaries away
// and still ends the process by that signal.
class TerminatingSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminatingSignal, RemovesTemporariesAndEndsTheProcess)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ignored signal stays ignored across fork and exec, as SIGHUP does under nohup, so the
        // child starts from the defaults however the tests were launched.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(s, SIG_DFL);
        platform::removeTemporariesOnSignals();
        AtomicFileSet set;
        std::error_code error;
        platform::File file = set.create(dir.file("a.exe"), 0644, error);
        (void)!file.write("x", 1, error);
        ::raise(GetParam());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // If the signal did not end the child, it would leave through _exit(0) and fail here. Neither
    // way out runs destructors, so the set's own cleanup cannot account for an empty folder.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(GetParam(), WTERMSIG(status));
    EXPECT_TRUE(folderEntries(dir.path()).empty());
    EXPECT_TRUE(platform::partialLeftovers(dir.path()).empty());
}

// The abbreviation, INT for SIGINT, becomes the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// SIGKILL cannot be caught, so neither a handler nor a destructor clears the private folder, and
// it must be found afterwards by its name's prefix.
TEST(AtomicFileSet, LeftoversOfAKilledRunAreRecognised)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFileSet set;
        std::error_code error;
        platform::File file = set.create(dir.file("a.exe"), 0644, error);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_FALSE(fs::exists(dir.file("a.exe")));
    const auto leftovers = platform::partialLeftovers(dir.path());
    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ(0u, fs::path(leftovers[0]).filename().string().find(platform::PartialFolderPrefix));
}

}  // namespace
}  // namespace farrowdeck::test
