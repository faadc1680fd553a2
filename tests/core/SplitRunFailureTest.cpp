#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "pack/PackError.h"
#include "format/Header.h"
#include "pack/SplitRun.h"
#include "core/RunFixture.h"
#include "testkit/SetReader.h"

namespace farrowdeck::test {
namespace {

class RunFailure : public RunFixture {
protected:
    // Runs the job expecting an PackError whose text starts with `prefix`;
    // onFinish must still come exactly once.
    std::string expectFailure(SplitJob& job, const std::string& password, const std::string& prefix)
    {
        Recorder recorder;
        std::string message;
        try {
            runSplitJob(job, password, recorder.sink());
            ADD_FAILURE() << "the run reported success";
        } catch (const PackError& error) {
            message = error.what();
        }
        EXPECT_EQ(0u, message.find(prefix)) << message;
        EXPECT_EQ(1, recorder.finishes);
        return message;
    }
};

TEST_F(RunFailure, DiskFullDuringThePayloadIsAWriteError)
{
    for (const std::string password : {"pw", ""}) {
        SCOPED_TRACE("password \"" + password + "\"");
        SplitJob job = prepare("in/big.bin", patternBytes(3'000'000, 1), password, true);
        // The limit falls halfway through the 3,000,000 payload bytes, so stub and header still
        // fit. It is set after prepare, which has to write a source larger than the limit.
        FileSizeLimit limit(job.headerSize + 1'500'000);
        expectFailure(job, password, "Fatal error, cannot write file");
    }
}

TEST_F(RunFailure, HeaderThatCannotBeWrittenIsReportedEvenForAnEmptySource)
{
    SplitJob job = prepare("in/empty.bin", "", "pw", true);
    // The stub fits but the header fields after it do not. An empty source has no payload write
    // that could fail later, so the header's own failure has to be reported.
    FileSizeLimit limit(StubLength + 3);
    expectFailure(job, "pw", "Fatal error, cannot write file");
}

TEST_F(RunFailure, StubThatCannotBeCopiedIsReportedAtOnce)
{
    SplitJob job = prepare("in/empty.bin", "", "", false, 5'000);
    job.outputPath = m_dir.path() + "/no-such-folder/empty.exe";
    const std::string message = expectFailure(job, "", "Cannot create " + job.outputPath);

    SplitJob full = prepare("in/empty.bin", "", "", false, 5'000);
    // Here the output can be opened, but the limit ends inside the stub; the error still has to be
    // the one that names the output.
    FileSizeLimit limit(StubLength / 2);
    expectFailure(full, "", "Cannot create " + full.outputPath);
}

TEST_F(RunFailure, AFolderInThePlaceOfAPartIsNamedBeforeAnythingIsWritten)
{
    SplitJob job = prepare("in/x.bin", patternBytes(6'000, 1), "", false, 2'500);
    job.replaceExisting = true;
    // 6,000 payload bytes at 2,500 per file need at least three files, so x.2 is one of the set's
    // names.
    const std::string part2 = stemPart(job.outputPath) + ".2";
    std::filesystem::create_directory(part2);  // a folder in the way
    const std::string message = expectFailure(job, "", "Cannot create " + part2);
    EXPECT_NE(std::string::npos, message.find("folder")) << message;
    // Only the folder is left: neither x.exe nor x.1 stays behind, although both come before the
    // blocked part.
    EXPECT_EQ((std::vector<std::string>{"x.2"}), outputFolderEntries());
}

TEST_F(RunFailure, SourceGoneBeforeTheRunIsAReadErrorNamingIt)
{
    SplitJob job = prepare("in/gone.bin", patternBytes(10, 1), "pw", true);
    std::filesystem::remove(job.sourcePath);
    expectFailure(job, "pw", "Cannot read " + job.sourcePath);
}

// A source whose length changes while it is packed gives a set that is not
// the file: the run fails and leaves nothing.
TEST_F(RunFailure, SourceThatChangesLengthLeavesNothing)
{
    struct Case {
        const char* label;
        std::int64_t newLength;
        const char* says;
    };
    // At 1,000,000 bytes a block, the shrunk source ends inside the second block. The grown one
    // has a single byte too many, which shows only if the run looks past the recorded length.
    for (const Case c : {Case{"shrunk", 1'200'000, "shorter"}, Case{"grown", 2'500'001, "longer"}}) {
        for (const std::string password : {"pw", ""}) {
            SCOPED_TRACE(std::string(c.label) + ", password \"" + password + "\"");
            SplitJob job = prepare("in/changes.bin", patternBytes(2'500'000, 1), password, true);
            std::filesystem::resize_file(job.sourcePath, static_cast<std::uintmax_t>(c.newLength));
            const std::string message = expectFailure(job, password, "Cannot read " + job.sourcePath);
            EXPECT_NE(std::string::npos, message.find(c.says)) << message;
            EXPECT_TRUE(outputFolderEntries().empty());
        }
    }
}

TEST_F(RunFailure, OutputThatIsTheSourceIsRefusedAndTheSourceKept)
{
    SplitJob job = prepare("in/tool.exe", patternBytes(5'000, 1), "pw", true);
    // Opening this path for writing would empty the source before it was read, so the refusal has
    // to come first.
    job.outputPath = job.sourcePath;
    expectFailure(job, "pw", "Cannot create " + job.sourcePath);
    EXPECT_EQ(patternBytes(5'000, 1), readFile(job.sourcePath));

    // A hard link is the same file under another name.
    SplitJob linked = prepare("in/tool.exe", patternBytes(5'000, 1), "pw", true);
    // The two paths differ as text, so comparing names cannot find this case; only the identity of
    // the file can.
    std::filesystem::create_hard_link(linked.sourcePath, linked.outputPath);
    expectFailure(linked, "pw", "Cannot create " + linked.outputPath);
    EXPECT_EQ(patternBytes(5'000, 1), readFile(linked.sourcePath));
}

TEST_F(RunFailure, APartFileThatIsTheSourceIsRefusedBeforeAnythingIsWritten)
{
    // The source "x.1" would be part 1 of the set x.exe in its own folder.
    SplitJob job = prepare("in/x.1", patternBytes(5'000, 1), "", false, 2'500);
    job.outputPath = m_dir.file("in/x.exe");
    // With fewer than two files there would be no x.1 in the set, and the refusal below would not
    // be tested.
    ASSERT_GE(job.partCount, 2);
    expectFailure(job, "", "Cannot create " + m_dir.file("in/x.1") + ": it is the source file itself");
    EXPECT_EQ(patternBytes(5'000, 1), readFile(job.sourcePath));
    EXPECT_FALSE(std::filesystem::exists(job.outputPath));
    // Agreeing to replace the set changes nothing about that.
    job.replaceExisting = true;
    expectFailure(job, "", "Cannot create " + m_dir.file("in/x.1") + ": it is the source file itself");
    EXPECT_EQ(patternBytes(5'000, 1), readFile(job.sourcePath));
}

TEST_F(RunFailure, PasswordChangedSincePreparationIsRefused)
{
    // The header holds the password: 17 characters in place of 5 make it longer than
    // job.headerSize, and the split worked out from that no longer fits.
    SplitJob job = prepare("in/x.bin", patternBytes(5'000, 1), "short", false, 3'000);
    expectFailure(job, "a longer password", "The stub or the password changed");
}

// A source of a little over 4 GiB, sparse so it costs no disk to make. Run
// by the "long" test (ctest -L long) and in CI.
TEST(LargeSource, DISABLED_PacksAPastFourGiBSparseSource)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/app/stubW");
    writeFile(dir.path() + "/app/stubW/stub.exe", std::string(4096, 'S'));
    const std::string source = dir.file("huge.img");
    constexpr std::int64_t FourGiB = std::int64_t{1} << 32;
    constexpr std::int64_t Size = FourGiB + 3'000'000;
    const std::string marker = "around-the-4GiB-mark";
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, Size));
        // Seven bytes of the marker lie before the 4 GiB mark and 13 after it, so an offset cut to
        // 32 bits would lose or misplace the tail.
        ASSERT_EQ(static_cast<ssize_t>(marker.size()),
                  ::pwrite(fd, marker.data(), marker.size(), FourGiB - 7));
        ::close(fd);
    }
    SplitJob job;
    job.appFolder = dir.path() + "/app/";
    // The stub's folder and the split size are set before fillJobFigures, since header size and
    // part count depend on them. Four files of 1 GiB hold 4 GiB, and the header plus 3,000,000
    // bytes spill into a fifth.
    job.splitSize = 1'073'741'824;
    fillJobFigures(job, source, "");
    ASSERT_EQ(Size, job.fileSize);
    ASSERT_EQ(5, job.partCount);
    job.outputPath = outputPathFor(dir.path(), job.baseName);
    Recorder recorder;
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, "", recorder.sink()));

    const std::string stem = stemPart(job.outputPath);
    std::int64_t total = 0;
    for (int n = 0; n < 5; ++n) {
        const std::string path = n == 0 ? job.outputPath : stem + "." + std::to_string(n);
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        EXPECT_EQ(n < 4 ? job.splitSize : job.headerSize + Size - 4 * job.splitSize, size) << path;
        total += size;
    }
    EXPECT_EQ(job.headerSize + Size, total);
    // Payload byte p sits in part n = (p + headerSize) / splitSize.
    const std::int64_t at = FourGiB - 7 + job.headerSize;
    // The header is longer than the 4,096-byte stub, so the marker's position passes 4 GiB: part
    // 4, offset headerSize - 7.
    const std::string part = stem + "." + std::to_string(at / job.splitSize);
    const int fd = ::open(part.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string read(marker.size(), '\0');
    ASSERT_EQ(static_cast<ssize_t>(marker.size()),
              ::pread(fd, read.data(), read.size(), at % job.splitSize));
    ::close(fd);
    // With an empty password the payload is stored unchanged, so the marker can be compared
    // directly.
    EXPECT_EQ(marker, read);
}

}  // namespace
}  // namespace farrowdeck::test
