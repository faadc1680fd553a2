// The real stub rebuilds what the real run packed, in every mode and with
// every way of handing it the password.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pack/JobRules.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

// How a row's password reaches the stub. The test's switch turns each value into an environment
// variable or into standard input with a particular line end.
enum class PasswordVia { None, Environment, Stdin, StdinCrLf, StdinNoNewline };

struct RoundTrip {
    const char* label;
    const char* name;
    // Length of the source in bytes. The row exact_multiple_of_split_size leaves 0 here because
    // its length depends on the built stub and is computed in the test.
    std::size_t size;
    std::string password;
    std::int64_t splitSize;
    PasswordVia via;
    std::size_t expectedFiles;  // 0: don't care
};

// Named rows print as their label, not as bytes.
void PrintTo(const RoundTrip& row, std::ostream* out) { *out << row.label; }

// Every byte value but the line breaks, so it can come on one line.
std::string widePassword()
{
    std::string password;
    // Counts down from 255 to 1 without 13 and 10, which gives 253 bytes, then starts again at 255
    // and adds 255 and 254 to reach 255 bytes. Zero never occurs.
    for (int value = 255; password.size() < 255; value = value == 1 ? 255 : value - 1)
        if (value != '\n' && value != '\r')
            password.push_back(static_cast<char>(value));
    return password;
}

// The expected counts depend on the stub staying small. In split_scrambled two files hold
// 2,600,000 bytes and the source takes 2,500,000, so the stub and header together may use at most
// 100,000 before a third file is needed.
const RoundTrip RoundTrips[] = {
    // 2.5 MB crosses the 1,000,000-byte keystream restart twice.
    {"crypt_only", "report.pdf", 2'500'000, "abc", CryptOnly, PasswordVia::Environment, 1},
    {"crypt_only_empty_source", "empty.txt", 0, "pw", CryptOnly, PasswordVia::Stdin, 1},
    {"split_scrambled", "report.pdf", 2'500'000, "abc", 1'300'000, PasswordVia::Stdin, 2},
    {"split_unscrambled", "photo.raw", 2'500'000, "", 700'000, PasswordVia::None, 4},
    {"split_empty_source", "empty.bin", 0, "", 102'400, PasswordVia::None, 1},
    {"split_empty_source_scrambled", "empty.bin", 0, "k", 102'400, PasswordVia::Environment, 1},
    {"split_at_header_size", "data.bin", 300'000, "key", SplitAtHeaderSize, PasswordVia::Environment, 0},
    {"many_parts", "big.iso", 6'500'000, "secret", 100'000, PasswordVia::Environment, 0},
    {"exact_multiple_of_split_size", "exact.bin", 0, "pw", 200'000, PasswordVia::Environment, 3},
    {"password_of_255_bytes", "long.dat", 1'100'000, widePassword(), 600'000, PasswordVia::Stdin, 0},
    {"password_line_ending_crlf", "crlf.txt", 5'000, "pass word", CryptOnly, PasswordVia::StdinCrLf, 1},
    {"password_without_line_break", "nolf.txt", 5'000, "pw", CryptOnly, PasswordVia::StdinNoNewline, 1},
    {"name_without_dot", "README", 10'000, "", 102'400, PasswordVia::None, 1},
    {"name_with_several_dots", "backup.tar.gz", 150'000, "x", 100'000, PasswordVia::Environment, 0},
};

class StubRoundTrip : public StubFixture, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(StubRoundTrip, RebuildsTheSourceBesideTheArchive)
{
    const RoundTrip& row = GetParam();
    std::size_t size = row.size;
    if (std::string(row.label) == "exact_multiple_of_split_size") {
        // Three files of exactly 200,000 bytes: no empty part after them.
        const std::int64_t headerSize =
            static_cast<std::int64_t>(stubBytes().size()) + archiveHeaderLength(".bin", row.password, "exact");
        // Chosen so that stub, header and source fill three files to the last byte. With a header
        // size of 80,000 the source would be 520,000 bytes: 120,000 in file 0 and 200,000 in each
        // of two parts.
        size = static_cast<std::size_t>(3 * 200'000 - headerSize);
    }
    const std::string source = patternBytes(size, 7);
    const PackedSet set = pack(row.name, source, row.password, row.splitSize);
    if (row.expectedFiles != 0) {
        // The parts do not include file 0, while the expected number does, hence the one added.
        ASSERT_EQ(set.parts.size() + 1, row.expectedFiles);
    }
    if (row.splitSize == SplitAtHeaderSize) {
        // Splitting at the header size leaves no room for source data in file 0, so its length is
        // the header size and all the data is in the parts.
        ASSERT_EQ(std::filesystem::file_size(set.file0), static_cast<std::uintmax_t>(set.job.headerSize));
    }

    ProcessOptions options;
    std::vector<std::string> args;
    switch (row.via) {
    case PasswordVia::None:
        break;
    case PasswordVia::Environment:
        options = withPassword(row.password);
        break;
    case PasswordVia::Stdin:
        args.push_back("--password-stdin");
        // The text after the line break would make the password wrong if the stub read on past the
        // first line.
        options.input = row.password + "\n" + "what follows the line is not read";
        break;
    case PasswordVia::StdinCrLf:
        args.push_back("--password-stdin");
        options.input = row.password + "\r\n";
        break;
    case PasswordVia::StdinNoNewline:
        args.push_back("--password-stdin");
        options.input = row.password;
        break;
    }
    auto before = folderEntries(setFolder());
    const ProcessResult result = runStub(set.file0, args, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Quiet when standard error is no terminal.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(setFolder() + "/" + row.name), source);
    // The output and nothing else (no temporary file) was added.
    before.push_back(row.name);
    // The name was appended at the end, so the list has to be sorted again before it can equal a
    // fresh listing.
    std::sort(before.begin(), before.end());
    EXPECT_EQ(folderEntries(setFolder()), before);
}

INSTANTIATE_TEST_SUITE_P(Sets, StubRoundTrip, ::testing::ValuesIn(RoundTrips),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StubFixture, WritesIntoTheOutputFolderWhenAsked)
{
    const std::string source = patternBytes(400'000, 3);
    const PackedSet set = pack("notes.txt", source, "pw", 150'000);
    const ProcessResult result = runStub(set.file0, {"--output-dir", outFolder()}, withPassword("pw"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(outFolder() + "/notes.txt"), source);
    EXPECT_FALSE(std::filesystem::exists(setFolder() + "/notes.txt"));

    // Tries the joined form of the option. notes.txt is there from the first run, so --force is
    // needed.
    const ProcessResult again = runStub(set.file0, {"--output-dir=" + outFolder(), "--force"}, withPassword("pw"));
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST_F(StubFixture, RunsThroughASymlinkAndFindsThePartsBesideTheRealFile)
{
    const std::string source = patternBytes(300'000, 4);
    const PackedSet set = pack("linked.bin", source, "", 120'000);
    const std::string link = outFolder() + "/shortcut";
    // The link lies in a folder that holds no parts, so a stub that looked beside the link would
    // not find them. The output also goes beside the real file, as the last check shows.
    std::filesystem::create_symlink(set.file0, link);
    const ProcessResult result = runStub(link);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/linked.bin"), source);
}

TEST_F(StubFixture, AnUnscrambledSetIgnoresAGivenPassword)
{
    const std::string source = patternBytes(200'000, 5);
    const PackedSet set = pack("open.bin", source, "", 120'000);
    // A password left in the environment must not lead to unscrambling data that was never
    // scrambled, nor to an error.
    const ProcessResult result = runStub(set.file0, {}, withPassword("anything"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/open.bin"), source);
}

}  // namespace
}  // namespace farrowdeck::test
