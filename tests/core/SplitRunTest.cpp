#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "pack/PackError.h"
#include "format/Header.h"
#include "pack/SetFiles.h"
#include "pack/SplitRun.h"
#include "core/RunFixture.h"
#include "testkit/SetReader.h"

namespace farrowdeck::test {
namespace {

// The unit in which the payload is copied, progress is reported and cancelling takes effect.
constexpr std::int64_t Block = format::CopyBlockSize;

struct RoundTripCase {
    const char* label;
    std::string name;  // source path under the temp folder
    std::size_t size;
    std::string password;
    // True: one file holds everything and job.partCount is 0. False: the set is cut into files of
    // the split size.
    bool cryptOnly;
    // Split size as headerSize plus this many bytes (split mode).
    std::int64_t splitOverHeader;
    std::int32_t expectedFiles;  // split mode: files of the set; 0: work it out
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.label; }

// RunFixture already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class RoundTrip : public RunFixture, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, RebuildsTheSourceAndKeepsTheLayout)
{
    const RoundTripCase& c = GetParam();
    // The size doubles as the seed, so cases of different length also differ in content.
    const std::string source = patternBytes(c.size, static_cast<std::uint32_t>(c.size));
    const std::int64_t headerSize = headerSizeFor(c.name, c.password);
    const std::int64_t splitSize = headerSize + c.splitOverHeader;
    SplitJob job = prepare(c.name, source, c.password, c.cryptOnly, splitSize);
    ASSERT_EQ(headerSize, job.headerSize);
    const std::int64_t total = headerSize + static_cast<std::int64_t>(c.size);
    // Rounds up, as a started file counts. With a header of 1,000 bytes, say, 10,000 payload bytes
    // and a split size of 4,000 give (11,000 + 3,999) / 4,000 = 3 files.
    const auto expectedFiles = c.expectedFiles != 0
                                   ? c.expectedFiles
                                   : static_cast<std::int32_t>((total + splitSize - 1) / splitSize);
    ASSERT_EQ(c.cryptOnly ? 0 : expectedFiles, job.partCount);

    Recorder recorder;
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, c.password, recorder.sink()));
    EXPECT_EQ(1, recorder.finishes);
    EXPECT_EQ(0, job.remaining);

    const ReadBackSet set = readBackSet(job.outputPath, StubLength);
    EXPECT_EQ(source, set.payload);
    EXPECT_EQ(c.password, set.password);
    EXPECT_EQ(baseNamePart(c.name), set.baseName);
    EXPECT_EQ(extensionPart(c.name), set.extension);
    EXPECT_EQ(stubBytes(), readFile(job.outputPath).substr(0, StubLength));

    struct stat info {};
    ASSERT_EQ(0, ::stat(job.outputPath.c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 0777) << "file 0 must stay executable";

    if (c.cryptOnly) {
        // With no parts to count, the header field carries a marker value that tells a reader the
        // whole payload is in this file.
        EXPECT_EQ(format::CryptOnlyPartFileCount, set.partFileCount);
        EXPECT_EQ(1u, set.fileSizes.size());
        return;
    }
    // The header counts the part files beside file 0, so a set of three files stores 2.
    EXPECT_EQ(expectedFiles - 1, set.partFileCount);
    ASSERT_EQ(static_cast<std::size_t>(expectedFiles), set.fileSizes.size());
    // Every file but the last has to be exactly splitSize, since a payload byte's file and offset
    // are found by dividing by it. Writing i + 1 < size also keeps the unsigned bound from
    // wrapping when the list is empty.
    for (std::size_t i = 0; i + 1 < set.fileSizes.size(); ++i)
        EXPECT_EQ(splitSize, set.fileSizes[i]) << "file " << i;
    // A last part holds at least one byte, so no empty file ends a set. A lone file 0 holds at
    // least its header, even for an empty source.
    EXPECT_GE(set.fileSizes.back(), set.fileSizes.size() == 1 ? headerSize : 1);
    EXPECT_LE(set.fileSizes.back(), splitSize);
    // Nothing beyond the last part.
    EXPECT_FALSE(std::filesystem::exists(stemPart(job.outputPath) + "." +
                                         std::to_string(expectedFiles)));
}

// 255 is the most that the header's single length byte can hold. The byte 0xA7 is negative where
// char is signed, so sign extension in the scrambling would show.
const std::string Password255(255, '\xA7');

// In the movie rows file 0 takes 1,048,576 payload bytes; the next file has no header and takes
// headerSize more than that, which leaves roughly 900,000 bytes for the third. ExactMultiple has a
// 1,014-byte header and 2,098,986 payload bytes, 2,100,000 in all, or three full files of 700,000.
// The rows with several dots, no dot, a leading dot or a dot in a folder check that base name and
// extension come back from the header as the path helpers split them.
INSTANTIATE_TEST_SUITE_P(
    Sets, RoundTrip,
    ::testing::Values(
        RoundTripCase{"CryptOnly", "in/report.zip", 2'500'123, "abc", true, 0, 0},
        RoundTripCase{"CryptOnlyEmptySource", "in/empty.bin", 0, "pw", true, 0, 0},
        RoundTripCase{"SplitNoPassword", "in/movie.mkv", 3'000'000, "", false, 1'048'576, 3},
        RoundTripCase{"SplitWithPassword", "in/movie.mkv", 3'000'000, "abc", false, 1'048'576, 3},
        // headerSize + fileSize == 3 * P: the last part is full, none follows.
        RoundTripCase{"ExactMultiple", "in/x.dat", 3 * 700'000 - (1000 + 7 + 4 + 2 + 1), "pw", false,
                      700'000 - (1000 + 7 + 4 + 2 + 1), 3},
        RoundTripCase{"SplitEmptySource", "in/empty.bin", 0, "", false, 100, 1},
        RoundTripCase{"FitsInFileZero", "in/small.txt", 1'500'000, "secret", false, 2'000'000, 1},
        RoundTripCase{"Password255", "in/p.bin", 1'200'000, Password255, false, 500'000, 3},
        RoundTripCase{"SeveralDots", "in/a.tar.gz", 10'000, "pw", false, 3'000, 0},
        RoundTripCase{"NoDot", "in/README", 10'000, "", true, 0, 0},
        RoundTripCase{"DotInFolderName", "in/v1.2/archive", 10'000, "pw", false, 4'000, 0},
        RoundTripCase{"LeadingDotName", "in/.profile", 3'000, "pw", true, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Cases whose file count depends on the header size are worked out here.
class RoundTripComputed : public RunFixture {};

// The smallest split size tried here: file 0 is full once its header is written, so the payload
// starts in part 1.
TEST_F(RoundTripComputed, SplitSizeEqualToHeaderSizeLeavesFileZeroWithoutPayload)
{
    const std::string source = patternBytes(5'000, 3);
    const std::int64_t headerSize = headerSizeFor("in/x.dat", "pw");
    SplitJob job = prepare("in/x.dat", source, "pw", false, headerSize);
    // One file for the header, then the payload rounded up to whole files: with a header of 1,014
    // bytes, 5,000 payload bytes need 5 more, so partCount is 6.
    ASSERT_EQ(1 + (5'000 + headerSize - 1) / headerSize, job.partCount);
    Recorder recorder;
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, "pw", recorder.sink()));
    const ReadBackSet set = readBackSet(job.outputPath, StubLength);
    EXPECT_EQ(headerSize, set.fileSizes[0]);
    EXPECT_EQ(source, set.payload);
    EXPECT_EQ(job.partCount, static_cast<std::int32_t>(set.fileSizes.size()));
}

TEST_F(RoundTripComputed, ManyPartsAreNumberedInDecimal)
{
    const std::string source = patternBytes(20'000, 4);
    const std::int64_t headerSize = headerSizeFor("in/many.bin", "k");
    const std::int64_t splitSize = headerSize + 150;  // parts of headerSize + 150 bytes
    SplitJob job = prepare("in/many.bin", source, "k", false, splitSize);
    Recorder recorder;
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, "k", recorder.sink()));
    const ReadBackSet set = readBackSet(job.outputPath, StubLength);
    EXPECT_EQ(source, set.payload);
    EXPECT_EQ(job.partCount, static_cast<std::int32_t>(set.fileSizes.size()));
    EXPECT_GT(job.partCount, 10);
    // Part ten is the first whose name shows the numbering: a hexadecimal or zero-padded suffix
    // would not be ".10".
    EXPECT_TRUE(std::filesystem::exists(stemPart(job.outputPath) + ".10"));
}

// The keystream starts again at every 1,000,000 bytes and in every file.
class Keystream : public RunFixture {};

TEST_F(Keystream, RestartsAtEveryBlockAndEveryFile)
{
    const std::string password = "xyz";  // 1,000,000 is no multiple of 3
    // XOR with zero gives the other operand, so an all-zero source makes the stored payload the
    // keystream itself.
    const std::string source(2'600'000, '\0');
    const std::int64_t headerSize = headerSizeFor("in/zeros.bin", password);
    // File 0 takes 1,300,001 payload bytes: neither a multiple of 3 nor of 8.
    SplitJob job = prepare("in/zeros.bin", source, password, false, headerSize + 1'300'001);
    Recorder recorder;
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, password, recorder.sink()));

    // One keystream byte: a password byte XORed with a header key byte, each with its own index
    // because the two repeat at different lengths.
    const auto expected = [&](std::size_t pw, std::size_t key) {
        return static_cast<char>(password[pw] ^ format::HeaderKey[key]);
    };
    const std::string file0 = readFile(job.outputPath);
    const auto payload0 = static_cast<std::size_t>(headerSize);
    EXPECT_EQ(expected(0, 0), file0[payload0]);
    EXPECT_EQ(expected(1, 1), file0[payload0 + 1]);
    // A stream that ran on would use password byte 1,000,000 mod 3 = 1 here.
    EXPECT_EQ(expected(0, 0), file0[payload0 + 1'000'000]);
    // The stream running on would use password byte 1,000,001 mod 3 = 2 here. 1,000,000 is a
    // multiple of 8, so the header key index is the same either way and only the password byte
    // shows the restart.
    EXPECT_EQ(expected(1, 1), file0[payload0 + 1'000'001]);
    const std::string part1 = readFile(stemPart(job.outputPath) + ".1");
    // File 0 ends 300,001 bytes into its second block. A stream carried over into part 1 would
    // begin with password byte 300,001 mod 3 = 1 and header key byte 300,001 mod 8 = 1.
    EXPECT_EQ(expected(0, 0), part1[0]);
    // Part 1 holds the remaining 1,299,999 bytes, so it has a second block of its own to check.
    EXPECT_EQ(expected(0, 0), part1[1'000'000]);
}

TEST_F(Keystream, EmptyPasswordStoresThePayloadUnchanged)
{
    const std::string source = patternBytes(1'500'000, 9);
    const std::int64_t headerSize = headerSizeFor("in/plain.bin", "");
    SplitJob job = prepare("in/plain.bin", source, "", false, headerSize + 2'000'000);
    Recorder recorder;
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, "", recorder.sink()));
    const std::string file0 = readFile(job.outputPath);
    // The split size leaves room for 2,000,000 payload bytes, so all 1,500,000 are in file 0 and
    // everything after the header is payload.
    EXPECT_EQ(source, file0.substr(static_cast<std::size_t>(headerSize)));
    // The header's password field is empty: its length byte is 0.
    EXPECT_EQ('\0', file0[StubLength + 4 + 1 + 4]);
}

// ---- Progress and operations ---------------------------------------------

class Progress : public RunFixture {};

TEST_F(Progress, ReportsEveryBlockInCryptOnlyModeUpTo100)
{
    // Eight blocks of 1,000,000 bytes, each worth 12.5 percent, so every second report falls on a
    // half and shows the rounding.
    SplitJob job = prepare("in/eight.bin", std::string(8'000'000, 'a'), "pw", true);
    Recorder recorder;
    runSplitJob(job, "pw", recorder.sink(), [&] { ++recorder.pumps; });
    EXPECT_EQ((std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}), recorder.percents);
    EXPECT_EQ(9, recorder.pumps) << "once after \"Copying stub\", once per reported block";
    EXPECT_EQ((std::vector<std::string>{"Copying stub", writingOperationText(job.outputPath)}),
              recorder.operations);
}

TEST_F(Progress, SplitModeMakesNoReportForTheFinalBlock)
{
    const std::int64_t headerSize = headerSizeFor("in/eight.bin", "pw");
    SplitJob job = prepare("in/eight.bin", std::string(8'000'000, 'a'), "pw", false,
                           headerSize + 9'000'000);
    Recorder recorder;
    runSplitJob(job, "pw", recorder.sink(), [&] { ++recorder.pumps; });
    // The list stops at 88 with no 100, so the end of a split run can be told only from onFinish
    // or the return value. The pump count drops by one as well: one call after the stub and seven
    // for the reported blocks.
    EXPECT_EQ((std::vector<int>{12, 25, 38, 50, 62, 75, 88}), recorder.percents);
    EXPECT_EQ(8, recorder.pumps);
}

TEST_F(Progress, SingleBlockSplitAndEmptySourcesReportNoPercent)
{
    struct Case {
        const char* label;
        std::size_t size;
        bool cryptOnly;
    };
    // 999,999 bytes fit in one block, which is also the final one and so goes unreported in split
    // mode. An empty source has no block to report in either mode.
    for (const Case c : {Case{"one block, split", 999'999, false}, Case{"empty, split", 0, false},
                         Case{"empty, crypt only", 0, true}}) {
        SCOPED_TRACE(c.label);
        SplitJob job = prepare("in/small.bin", std::string(c.size, 's'), "pw", c.cryptOnly,
                               headerSizeFor("in/small.bin", "pw") + 1'000'000);
        job.replaceExisting = true;  // the cases share one folder
        Recorder recorder;
        EXPECT_EQ(RunOutcome::Completed, runSplitJob(job, "pw", recorder.sink()));
        EXPECT_TRUE(recorder.percents.empty());
        EXPECT_EQ(1, recorder.finishes);
        if (c.size == 0) {
            EXPECT_EQ(headerSizeFor("in/small.bin", "pw"),
                      static_cast<std::int64_t>(readFile(job.outputPath).size()));
        }
    }
}

TEST_F(Progress, NamesEachPartFileShortened)
{
    const std::string deep = "in/a-rather-long-folder-name/another-long-folder-name/data.bin";
    const std::int64_t headerSize = headerSizeFor(deep, "");
    // File 0 takes 1,000 payload bytes, part 1 about 2,000 because it has no header, and part 2
    // the rest: three files, hence four operations with the stub.
    SplitJob job = prepare(deep, std::string(4'000, 'd'), "", false, headerSize + 1'000);
    job.outputPath = folderPart(job.sourcePath) + "data.exe";  // longer than 50 characters
    Recorder recorder;
    runSplitJob(job, "", recorder.sink());
    const std::string stem = stemPart(job.outputPath);
    ASSERT_EQ(4u, recorder.operations.size());
    EXPECT_EQ("Copying stub", recorder.operations[0]);
    EXPECT_EQ("Writing " + ShortenPath(job.outputPath, 50), recorder.operations[1]);
    EXPECT_EQ("Writing " + ShortenPath(stem + ".1", 50), recorder.operations[2]);
    EXPECT_EQ("Writing " + ShortenPath(stem + ".2", 50), recorder.operations[3]);
    // Shortening drops leading folders and puts "../" in their place, so the file name at the end
    // stays readable.
    EXPECT_EQ(0u, recorder.operations[3].find("Writing ../"));
}

TEST(ProgressPercent, RoundsHalvesToEven)
{
    // Rounding halves up would give 13 here and 63 for 62.5; 37.5 becomes 38 under both rules.
    EXPECT_EQ(12, progressPercent(1, 8));   // 12.5
    EXPECT_EQ(38, progressPercent(3, 8));   // 37.5
    EXPECT_EQ(62, progressPercent(5, 8));   // 62.5
    EXPECT_EQ(0, progressPercent(0, 3));
    EXPECT_EQ(33, progressPercent(1, 3));
    EXPECT_EQ(100, progressPercent(7, 7));
    // Cut to 32 bits, both of these counts would be 0.
    EXPECT_EQ(50, progressPercent(std::int64_t{1} << 40, std::int64_t{1} << 41));
}

// ---- Cancel ------------------------------------------------------------------

class Cancel : public RunFixture {};

// A cancelled run leaves no part of its set behind: a set that looks whole
// but is short would be corrupted data.
TEST_F(Cancel, StopsBeforeTheNextBlockAndLeavesNothing)
{
    SplitJob job = prepare("in/eight.bin", patternBytes(8'000'000, 2), "pw", true);
    Recorder recorder;
    ProgressSink sink = recorder.sink();
    // This takes the place of the recorder's own handler, so it has to store the percents itself.
    // It sets the flag during the third report, between two blocks.
    sink.onProgress = [&](std::int32_t percent) {
        recorder.percents.push_back(percent);
        if (recorder.percents.size() == 3)
            job.cancelRequested = true;
    };
    EXPECT_EQ(RunOutcome::Cancelled, runSplitJob(job, "pw", sink));
    // A fourth entry would mean that another block was copied after the flag was set.
    EXPECT_EQ(3u, recorder.percents.size());
    EXPECT_EQ(1, recorder.finishes);
    // Three blocks were already written when the run stopped, so the run itself has to delete its
    // unfinished file.
    EXPECT_TRUE(outputFolderEntries().empty());
    EXPECT_TRUE(job.cancelRequested) << "the run never clears the flag";
}

TEST_F(Cancel, AtAnyPointLeavesOnlyWhatWasThere)
{
    struct Case {
        const char* label;
        bool beforeFirstBlock;
        bool cryptOnly;
    };
    for (const Case c : {Case{"before the first block", true, true},
                         Case{"before the first block, split", true, false},
                         Case{"after the last block of a file", false, false}}) {
        SCOPED_TRACE(c.label);
        const std::int64_t headerSize = headerSizeFor("in/x.bin", "pw");
        // File 0 has room for exactly one block. In the third case the first report therefore
        // comes when file 0 is full, and the cancel falls between two files of the set.
        SplitJob job = prepare("in/x.bin", patternBytes(3'000'000, 2), "pw", c.cryptOnly, headerSize + Block);
        // A file that carries a part's name but belongs to nobody's set.
        writeFile(stemPart(job.outputPath) + ".9", "notes");
        job.cancelRequested = c.beforeFirstBlock;
        Recorder recorder;
        ProgressSink sink = recorder.sink();
        sink.onProgress = [&](std::int32_t) { job.cancelRequested = true; };
        EXPECT_EQ(RunOutcome::Cancelled, runSplitJob(job, "pw", sink));
        EXPECT_EQ(1, recorder.finishes);
        // The set has three files, x.exe, x.1 and x.2, so x.9 lies outside it. Cleaning up by name
        // pattern, not by what this run created, would delete it.
        EXPECT_EQ((std::vector<std::string>{"x.9"}), outputFolderEntries());
        EXPECT_EQ("notes", readFile(stemPart(job.outputPath) + ".9"));
        std::filesystem::remove(stemPart(job.outputPath) + ".9");
    }
}

}  // namespace
}  // namespace farrowdeck::test

namespace farrowdeck::test {
namespace {

// The run that both desktop programs and the command line share gives
// every file the umask's bits, never the stub's: a stub with odd or set-id
// bits gives a file 0 of 0777 less the umask, the parts 0666 less it.
class RunModes : public RunFixture {};

TEST_F(RunModes, FilesTakeTheUmaskNotTheStubsBits)
{
    const std::string stub = appFolder() + WindowsStubRelativePath;
    ASSERT_EQ(0, ::chmod(stub.c_str(), 04751));
    SplitJob job = prepare("in/x.dat", patternBytes(5'000, 3), "pw", false, headerSizeFor("in/x.dat", "pw") + 2'000);
    ASSERT_LT(1, job.partCount);
    const mode_t saved = ::umask(027);
    Recorder recorder;
    const RunOutcome outcome = runSplitJob(job, "pw", recorder.sink());
    ::umask(saved);
    ASSERT_EQ(RunOutcome::Completed, outcome);
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
        return info.st_mode & 07777;
    };
    EXPECT_EQ(0750u, modeOf(job.outputPath));
    for (std::int32_t n = 1; n < job.partCount; ++n)
        EXPECT_EQ(0640u, modeOf(partPathFor(job.outputPath, n))) << n;
}

}  // namespace
}  // namespace farrowdeck::test
