#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "pack/ArchiveError.h"
#include "pack/JobRules.h"
#include "support/SizeText.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

TEST(CustomSplitSize, ScalesByUnitAndRoundsHalfToEven)
{
    struct Case {
        long double value;
        SizeUnit unit;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {1.5L, SizeUnit::MB, 1'572'864},
        {1.4L, SizeUnit::MB, 1'468'006},  // the 1.4 MB preset
        {1.4, SizeUnit::MB, 1'468'006},   // parsed as a double: same result
        {0.1L, SizeUnit::KB, 102},        // 102.4
        {100, SizeUnit::KB, 102'400},
        {2, SizeUnit::GB, 2'147'483'648},
        {0.5L / 1024, SizeUnit::KB, 0},   // 0.5 rounds to even
        {1.5L / 1024, SizeUnit::KB, 2},   // 1.5 rounds to even
        {2.5L / 1024, SizeUnit::KB, 2},   // 2.5 rounds to even
        {0, SizeUnit::MB, 0},
        {-1, SizeUnit::KB, -1024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, customSplitSize(c.value, c.unit)) << static_cast<double>(c.value);
}

TEST(CustomSplitSize, OutOfRangeIsAnInvalidOperation)
{
    for (long double value : {8'589'934'592.0L /* 2^33 GB = 2^63 bytes */, 1e30L,
                              std::numeric_limits<long double>::infinity(),
                              std::numeric_limits<long double>::quiet_NaN(), -1e30L}) {
        try {
            customSplitSize(value, SizeUnit::GB);
            ADD_FAILURE() << static_cast<double>(value);
        } catch (const ArchiveError& error) {
            EXPECT_STREQ("Invalid floating point operation", error.what());
        }
    }
    // Just below 2^63 still fits.
    EXPECT_EQ(std::int64_t{1} << 62, customSplitSize(4'294'967'296.0L, SizeUnit::GB));
}

class JobFigures : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.path() + "/app/stubW");
        writeFile(m_dir.path() + "/app/stubW/stub.exe", std::string(20'000, 's'));
        m_job.appFolder = m_dir.path() + "/app/";
    }

    std::string expectError(const std::string& source, const std::string& password = "")
    {
        try {
            fillJobFigures(m_job, source, password);
        } catch (const ArchiveError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    TempDir m_dir;
    SplitJob m_job;
};

TEST_F(JobFigures, SplitModeFigures)
{
    writeFile(m_dir.file("a.tar.gz"), std::string(100'000, 'x'));
    m_job.splitSize = 50'000;
    fillJobFigures(m_job, m_dir.file("a.tar.gz"), "secret");
    EXPECT_EQ("a.tar", m_job.baseName);
    EXPECT_EQ(m_dir.file("a.tar.gz"), m_job.sourcePath);
    EXPECT_EQ(20'000 + 4 + 1 + 3 + 1 + 6 + 1 + 5, m_job.headerSize);
    EXPECT_EQ(100'000, m_job.fileSize);
    EXPECT_EQ(100'000 + m_job.headerSize, m_job.remaining);
    EXPECT_EQ(3, m_job.partCount);  // 120,021 bytes in parts of 50,000
}

TEST_F(JobFigures, ExactMultipleAndOneByteMore)
{
    writeFile(m_dir.file("n"), std::string(100'000 - (20'000 + 7 + 1), 'x'));
    m_job.splitSize = 25'000;
    fillJobFigures(m_job, m_dir.file("n"), "");
    EXPECT_EQ(4, m_job.partCount);
    writeFile(m_dir.file("n"), std::string(100'000 - (20'000 + 7 + 1) + 1, 'x'));
    fillJobFigures(m_job, m_dir.file("n"), "");
    EXPECT_EQ(5, m_job.partCount);
}

TEST_F(JobFigures, CryptOnlyLeavesSplitSizeAndCountsNoFiles)
{
    writeFile(m_dir.file("e"), "");
    m_job.cryptOnly = true;
    m_job.splitSize = 7;  // from an earlier job; below the header size but unused
    fillJobFigures(m_job, m_dir.file("e"), "pw");
    EXPECT_EQ(0, m_job.partCount);
    EXPECT_EQ(7, m_job.splitSize);
}

TEST_F(JobFigures, EmptySourceInSplitModeIsOneFile)
{
    writeFile(m_dir.file("e"), "");
    m_job.splitSize = 1'000'000;
    fillJobFigures(m_job, m_dir.file("e"), "");
    EXPECT_EQ(1, m_job.partCount);
}

TEST_F(JobFigures, SplitSizeBelowTheHeaderIsRefusedButEqualIsAccepted)
{
    writeFile(m_dir.file("f.bin"), "abc");
    const std::int64_t headerSize = 20'000 + 7 + 4 + 1;
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{-5}, headerSize - 1}) {
        m_job.splitSize = size;
        EXPECT_EQ("Minimum split size is " + FormatFileSize(headerSize), expectError(m_dir.file("f.bin")));
    }
    m_job.splitSize = headerSize;
    fillJobFigures(m_job, m_dir.file("f.bin"), "");
    EXPECT_EQ(2, m_job.partCount);
}

TEST_F(JobFigures, ErrorsInTheirOrder)
{
    std::filesystem::create_directory(m_dir.file("folder"));
    EXPECT_EQ("File not found : " + m_dir.file("missing"), expectError(m_dir.file("missing")));
    EXPECT_EQ("File not found : " + m_dir.file("folder"), expectError(m_dir.file("folder")));

    writeFile(m_dir.file("ok"), "abc");
    EXPECT_EQ("The password is longer than 255 characters",
              expectError(m_dir.file("ok"), std::string(256, 'p')));

    std::filesystem::remove(m_dir.path() + "/app/stubW/stub.exe");
    EXPECT_EQ("Fatal error : cannot find \r" + m_dir.path() + "/app/stubW/stub.exe",
              expectError(m_dir.file("ok")));
}

// A set of a million parts and more: its last part's name, not the checksum
// file's, is the longest. The source is sparse; only its length counts.
TEST_F(JobFigures, TheLastPartsNameMustFitTheSystemToo)
{
    const std::string stem(248, 'n');  // <stem>.sha256 takes 255 bytes
    const std::string source = m_dir.file(stem);
    writeFile(source, "");
    const std::int64_t headerSize = 20'000 + 4 + 1 + 1 + 1 + 248;
    m_job.splitSize = headerSize;  // file 0 holds the header alone
    // The payload in whole parts of headerSize bytes: <stem>.999999 is 255
    // bytes, <stem>.1000000 one more.
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(999'999 * headerSize));
    fillJobFigures(m_job, source, "");
    EXPECT_EQ(1'000'000, m_job.partCount);
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(1'000'000 * headerSize));
    const std::string error = expectError(source);
    EXPECT_NE(std::string::npos, error.find("its set would have a file named \"" + stem + ".1000000\", 256 bytes long"))
        << error;
}

TEST(OutputPathFor, JoinsFolderNameAndExe)
{
    EXPECT_EQ("/out/a.tar.exe", outputPathFor("/out", "a.tar"));
    EXPECT_EQ("/out/.exe", outputPathFor("/out", ""));
    EXPECT_EQ("//x.exe", outputPathFor("/", "x"));
}

TEST(SplitSizePresets, AreTheThirteenListRows)
{
    const char* rows[] = {"100 KB", "500 KB", "1 MB",   "1.4 MB", "2 MB",   "5 MB",  "10 MB",
                          "20 MB",  "50 MB",  "100 MB", "150 MB", "650 MB", "700 MB"};
    ASSERT_EQ(13u, SplitSizePresets.size());
    for (std::size_t i = 0; i < SplitSizePresets.size(); ++i)
        EXPECT_EQ(rows[i], FormatFileSize(SplitSizePresets[i], NumberSeparators{",", "."}));
}

}  // namespace
}  // namespace farrowdeck::test
