#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "pack/PackError.h"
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
    // 1.4 MB is 1,468,006.4 bytes and rounds down to 1,468,006. Dividing by 1024 is exact in
    // binary, so the last fractional rows scale back to true ties of 0.5, 1.5 and 2.5 bytes;
    // rounding halves up would give 1, 2 and 3 instead of 0, 2 and 2.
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
        } catch (const PackError& error) {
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
        // The trailing slash belongs to the value, because the stub's relative path is appended to
        // it directly.
        m_job.appFolder = m_dir.path() + "/app/";
    }

    std::string expectError(const std::string& source, const std::string& password = "")
    {
        try {
            fillJobFigures(m_job, source, password);
        } catch (const PackError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    TempDir m_dir;
    SplitJob m_job;
};

// The figures of a job for sources and sizes around the edges of the file
// count. The stub is 20,000 bytes; a header is 7 bytes plus its three
// fields.
TEST_F(JobFigures, FollowFromTheSourceTheStubAndTheSplitSize)
{
    constexpr std::int64_t stub = 20'000;
    // The three header fields are the extension with its dot, the password and the base name. For
    // a.tar.gz with "secret" they take 3, 6 and 5 bytes, so the header is 20,021 bytes and the job
    // 120,021, which needs three files of 50,000. A name without a dot adds nothing for the
    // extension.
    const struct {
        const char* label;
        const char* name;
        std::int64_t size;
        std::string password;
        bool cryptOnly;
        std::int64_t splitSize;
        const char* baseName;
        std::int64_t headerSize;
        std::int32_t partCount;
    } rows[] = {
        // 120,021 bytes in files of 50,000.
        {"split mode", "a.tar.gz", 100'000, "secret", false, 50'000, "a.tar", stub + 7 + 3 + 6 + 5, 3},
        {"an exact multiple", "n", 100'000 - (stub + 7 + 1), "", false, 25'000, "n", stub + 7 + 1, 4},
        {"one byte past a multiple", "n", 100'000 - (stub + 7 + 1) + 1, "", false, 25'000, "n", stub + 7 + 1, 5},
        // A split size from an earlier job stays, below the header but unused.
        {"crypt only counts no files", "e", 0, "pw", true, 7, "e", stub + 7 + 2 + 1, 0},
        {"an empty source in split mode is one file", "e", 0, "", false, 1'000'000, "e", stub + 7 + 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string source = m_dir.file(row.name);
        writeFile(source, std::string(static_cast<std::size_t>(row.size), 'x'));
        m_job.cryptOnly = row.cryptOnly;
        m_job.splitSize = row.splitSize;
        // A value no job can end up with, so the crypt-only row's 0 proves that the count was
        // written and not left over.
        m_job.partCount = -7;  // from an earlier job
        fillJobFigures(m_job, source, row.password);
        EXPECT_EQ(source, m_job.sourcePath);
        EXPECT_EQ(row.baseName, m_job.baseName);
        EXPECT_EQ(row.headerSize, m_job.headerSize);
        EXPECT_EQ(row.size, m_job.fileSize);
        // The header counts as payload still to be written, which is why it also takes part in the
        // division into files.
        EXPECT_EQ(row.size + row.headerSize, m_job.remaining);
        EXPECT_EQ(row.partCount, m_job.partCount);
        EXPECT_EQ(row.splitSize, m_job.splitSize) << "the split size is the caller's";
    }
}

TEST_F(JobFigures, SplitSizeBelowTheHeaderIsRefusedButEqualIsAccepted)
{
    writeFile(m_dir.file("f.bin"), "abc");
    // The extension ".bin" takes 4 bytes and the base name "f" takes 1, so the header is 20,012
    // bytes and the largest refused size is 20,011.
    const std::int64_t headerSize = 20'000 + 7 + 4 + 1;
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{-5}, headerSize - 1}) {
        m_job.splitSize = size;
        EXPECT_EQ("Minimum split size is " + FormatFileSize(headerSize), expectError(m_dir.file("f.bin")));
    }
    // File 0 is then filled by the header alone, and the three source bytes go into a second file:
    // 20,015 bytes in files of 20,012.
    m_job.splitSize = headerSize;
    fillJobFigures(m_job, m_dir.file("f.bin"), "");
    EXPECT_EQ(2, m_job.partCount);
}

TEST_F(JobFigures, ErrorsInTheirOrder)
{
    std::filesystem::create_directory(m_dir.file("folder"));
    EXPECT_EQ("File not found : " + m_dir.file("missing"), expectError(m_dir.file("missing")));
    EXPECT_EQ(m_dir.file("folder") + " is a folder; give the file to pack", expectError(m_dir.file("folder")));

    writeFile(m_dir.file("ok"), "abc");
    EXPECT_EQ("The password is too long: a password has at most 255 bytes (this one has 256)",
              expectError(m_dir.file("ok"), std::string(256, 'p')));
    // Bytes, not characters: 128 characters of two bytes each.
    std::string umlauts;
    // Each pass adds one "ä" in UTF-8, which makes 256 bytes, one over the limit.
    for (int i = 0; i < 128; ++i)
        umlauts += "\xc3\xa4";
    EXPECT_EQ("The password is too long: a password has at most 255 bytes (this one has 256)",
              expectError(m_dir.file("ok"), umlauts));

    // The stub stays in place until here, so none of the errors above can come from a missing one.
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
    // Seven fixed bytes, no extension, no password and 248 bytes of base name: 20,255 in all.
    const std::int64_t headerSize = 20'000 + 4 + 1 + 1 + 1 + 248;
    m_job.splitSize = headerSize;  // file 0 holds the header alone
    // The payload in whole parts of headerSize bytes: <stem>.999999 is 255
    // bytes, <stem>.1000000 one more.
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(999'999 * headerSize));
    // With the header this makes exactly 1,000,000 files. They are numbered from 0, so the last is
    // .999999 and its name still fits in 255 bytes.
    fillJobFigures(m_job, source, "");
    EXPECT_EQ(1'000'000, m_job.partCount);
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(1'000'000 * headerSize));
    // One more headerSize of payload adds file number 1,000,000, whose seven digits and dot bring
    // the name to 256 bytes.
    const std::string error = expectError(source);
    EXPECT_NE(std::string::npos, error.find("its set would have a file named \"" + stem + ".1000000\", 256 bytes long"))
        << error;
}

TEST(OutputPathFor, JoinsFolderNameAndExe)
{
    EXPECT_EQ("/out/a.tar.exe", outputPathFor("/out", "a.tar", ".gz"));
    EXPECT_EQ("//x.exe", outputPathFor("/", "x"));
    // A set never gets a hidden name: leading dots go, and a name that is
    // only a dot and an extension is named by the extension's text.
    EXPECT_EQ("/out/hidden.exe", outputPathFor("/out", "", ".hidden"));
    EXPECT_EQ("/out/config.exe", outputPathFor("/out", ".config", ".json"));
    EXPECT_EQ("/out/x.exe", outputPathFor("/out", "..x", ".txt"));
    // Nothing but dots has nothing to show: kept as it is.
    EXPECT_EQ("/out/...exe", outputPathFor("/out", "..", "."));
}

TEST(SplitSizePresets, AreTheThirteenListRows)
{
    const char* rows[] = {"100 KB", "500 KB", "1 MB",   "1.4 MB", "2 MB",   "5 MB",  "10 MB",
                          "20 MB",  "50 MB",  "100 MB", "150 MB", "650 MB", "700 MB"};
    // Has to stop the test on a mismatch, since the loop below indexes rows by the presets' size.
    ASSERT_EQ(13u, SplitSizePresets.size());
    for (std::size_t i = 0; i < SplitSizePresets.size(); ++i)
        EXPECT_EQ(rows[i], FormatFileSize(SplitSizePresets[i], NumberSeparators{",", "."}));
}

}  // namespace
}  // namespace farrowdeck::test
