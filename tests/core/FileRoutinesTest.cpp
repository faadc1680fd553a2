#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "pack/FileRoutines.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

TEST(FileExistsNotDir, TellsFilesFromFoldersAndMissingPaths)
{
    TempDir dir;
    writeFile(dir.file("a.txt"), "x");
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink(dir.file("a.txt"), dir.file("link"));
    EXPECT_TRUE(FileExistsNotDir(dir.file("a.txt")));
    // The link is followed: what counts is the file at its end.
    EXPECT_TRUE(FileExistsNotDir(dir.file("link")));
    EXPECT_FALSE(FileExistsNotDir(dir.file("folder")));
    EXPECT_FALSE(FileExistsNotDir(dir.file("missing")));
    EXPECT_FALSE(FileExistsNotDir(""));
    // No pattern matching: a "*" is part of the name.
    EXPECT_FALSE(FileExistsNotDir(dir.file("*.txt")));
}

TEST(GetFileSize64, MeasuresFilesAndGivesMinusOneOtherwise)
{
    TempDir dir;
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("three"), "abc");
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_EQ(0, GetFileSize64(dir.file("empty")));
    EXPECT_EQ(3, GetFileSize64(dir.file("three")));
    EXPECT_EQ(-1, GetFileSize64(dir.file("missing")));
    EXPECT_EQ(-1, GetFileSize64(dir.file("folder")));
}

TEST(GetFileSize64, RefusesAFifoWithoutWaitingForAWriter)
{
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0644));
    EXPECT_TRUE(FileExistsNotDir(dir.file("fifo")));  // it is no folder
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // size query that simply opened the path would hang the test.
    EXPECT_EQ(-1, GetFileSize64(dir.file("fifo")));    // but nothing to measure
}

TEST(GetFileSize64, MeasuresPastFourGiB)
{
    TempDir dir;
    const std::string path = dir.file("sparse");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A size cut to 32 bits would come out as 17.
    const std::int64_t size = (std::int64_t{1} << 32) + 17;
    // Extends the file without writing data, so four GiB need not be stored where the file system
    // supports holes.
    ASSERT_EQ(0, ::ftruncate(fd, size));
    ::close(fd);
    EXPECT_EQ(size, GetFileSize64(path));
}

}  // namespace
}  // namespace farrowdeck::test
