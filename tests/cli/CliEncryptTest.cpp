// pack --encrypt and the read commands on encrypted sets. Run against the
// Linux program and again against farrowdeck-cli.exe under Wine: each set
// is then also read by the other program, so a set sealed with OpenSSL's
// primitives opens with our compact ones and the other way round.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int Usage = 2;
constexpr int WrongPassword = 3;

class CliEncrypt : public CliFixture {
protected:
    // The Linux program, whichever one the suite drives.
    ProcessResult linuxCli(std::vector<std::string> args, ProcessOptions options = {}) const
    {
        args.insert(args.begin(), FARROWDECK_CLI);
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
        return runProcess(args, options);
    }

    std::string out(const std::string& name) const { return m_dir.file(name); }
};

struct Trip {
    const char* label;
    std::size_t size;
    std::vector<std::string> mode;
    bool manifest;
};

void PrintTo(const Trip& row, std::ostream* out) { *out << row.label; }

const Trip Trips[] = {
    {"crypt_only", 300'000, {"--crypt-only"}, true},
    {"crypt_only_empty_file", 0, {"--crypt-only"}, true},
    {"split", 700'000, {"--split", "200K"}, true},
    {"split_without_checksums", 700'000, {"--split", "200K"}, false},
    // A chunk's exact multiple: the last chunk is a whole one.
    {"whole_chunks", 65536 * 3 - 10 - 8, {"--crypt-only"}, true},
    // Chunks are opened a few MB at a time, half of each batch on a second
    // thread: several batches, the last one partial.
    {"several_batches", 9'500'000, {"--split", "1MB"}, true},
};

class CliEncryptTrip : public CliEncrypt, public ::testing::WithParamInterface<Trip> {};

TEST_P(CliEncryptTrip, RebuildsWithBothPrograms)
{
    const Trip& row = GetParam();
    const std::string src = source("in/data.bin", patternBytes(row.size, 11));
    const std::string pw = source("pw", "right horse battery\n");
    std::vector<std::string> args{"pack", src, "--encrypt", "--password-file", pw, "--output-dir", out("set")};
    args.insert(args.end(), row.mode.begin(), row.mode.end());
    if (!row.manifest)
        args.push_back("--no-manifest");
    const ProcessResult packed = cli(args);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_NE(packed.out.find("encrypted"), std::string::npos) << packed.out;
    const std::string file0 = out("set") + "/data.exe";

    // The program that packed it, and the Linux one.
    const ProcessResult own = cli({"extract", file0, "--output-dir", out("own"), "--password-file", pw});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(readFile(out("own") + "/data.bin"), readFile(src));
    const ProcessResult other = linuxCli({"extract", file0, "--output-dir", out("other"), "--password-file", pw});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(readFile(out("other") + "/data.bin"), readFile(src));

    const ProcessResult verify = linuxCli({"verify", file0, "--password-file", pw});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("every encrypted chunk authenticates"), std::string::npos) << verify.out;
    if (row.manifest) {
        // sha256sum checks the set's files; no line names the packed file.
        const ProcessResult sums =
            runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum --strict -c data.sha256", "sh", out("set")});
        EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
        EXPECT_EQ(readFile(out("set") + "/data.sha256").find("data.bin"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, CliEncryptTrip, ::testing::ValuesIn(Trips),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliEncrypt, InfoWithoutThePasswordTellsOnlyThatItIsEncryptedAndItsFiles)
{
    const std::string src = source("holiday-plans.odt", patternBytes(500'000, 12));
    const std::string pw = source("pw", "pw\n");
    ASSERT_EQ(cli({"pack", src, "--encrypt", "--password-file", pw, "--split", "200K", "--output-dir", out("set")}).exitCode, 0);
    const std::string file0 = out("set") + "/holiday-plans.exe";
    const std::size_t files = folderEntries(out("set")).size() - 1;

    const ProcessResult hidden = cli({"info", file0});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_NE(hidden.out.find("Encrypted: yes"), std::string::npos) << hidden.out;
    EXPECT_NE(hidden.out.find("Files:     " + std::to_string(files)), std::string::npos) << hidden.out;
    EXPECT_EQ(hidden.out.find(".odt"), std::string::npos) << hidden.out;
    EXPECT_EQ(hidden.out.find("Size:"), std::string::npos) << hidden.out;

    const ProcessResult shown = cli({"info", file0, "--password-file", pw});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Name:      holiday-plans.odt"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("500,000 bytes"), std::string::npos) << shown.out;

    const std::string wrong = source("wrong", "Pw\n");
    const ProcessResult refused = cli({"info", file0, "--password-file", wrong});
    EXPECT_EQ(refused.exitCode, WrongPassword) << refused.err;

    const ProcessResult verify = cli({"verify", file0});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("OK: an encrypted set in " + std::to_string(files) + " files"), std::string::npos)
        << verify.out;
}

// Chunks are opened in batches of a few MB, the later half of each on a
// second thread. Whichever thread meets damage, the first damaged chunk in
// the stream is the one named, and no later batch is opened after it. The
// parts are 1 MB, so the middle of part 1 lies in the first half of the
// first batch, part 3's in its second half and part 5's in the next batch.
TEST_F(CliEncrypt, NamesTheFirstDamagedPartWhicheverHalfOfABatchItIsIn)
{
    const std::string src = source("in/film.mkv", patternBytes(9'500'000, 13));
    const std::string pw = source("pw", "pw\n");
    ASSERT_EQ(cli({"pack", src, "--encrypt", "--password-file", pw, "--split", "1MB", "--no-manifest",
                   "--output-dir", out("set")})
                  .exitCode,
              0);
    const struct {
        const char* label;
        std::vector<int> damaged;  // parts with a bit flipped in their middle
        const char* named;
    } rows[] = {
        {"first_half", {1}, "film.1 is damaged"},
        {"second_half", {3}, "film.3 is damaged"},
        {"both_halves", {1, 3}, "film.1 is damaged"},
        {"second_half_and_next_batch", {3, 5}, "film.3 is damaged"},
        {"next_batch", {5}, "film.5 is damaged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string set = out(std::string("damaged-") + row.label);
        fs::create_directories(set);
        for (const auto& entry : fs::directory_iterator(out("set")))
            fs::copy_file(entry.path(), set + "/" + entry.path().filename().string());
        for (const int part : row.damaged) {
            const std::string path = set + "/film." + std::to_string(part);
            std::string bytes = readFile(path);
            bytes.at(bytes.size() / 2) ^= 0x10;
            writeFile(path, bytes);
        }
        const ProcessResult result =
            cli({"extract", set + "/film.exe", "--output-dir", set + "/out", "--password-file", pw});
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_NE(result.err.find(row.named), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(set + "/out/film.mkv"));
    }
}

// To a pipe, chunks go out as they authenticate: a tampered chunk in the
// next batch finds the first batch in the pipe already. What came out is
// the file's true start, the status says Damaged and standard error says
// that the pipe got only the start of the file.
TEST_F(CliEncrypt, ExtractToStdoutTellsThatTheChunksBeforeAFailingOneWentOut)
{
    const std::string bytes = patternBytes(9'500'000, 14);
    const std::string src = source("in/film.mkv", bytes);
    const std::string pw = source("pw", "pw\n");
    ASSERT_EQ(cli({"pack", src, "--encrypt", "--password-file", pw, "--split", "1MB", "--no-manifest",
                   "--output-dir", out("set")})
                  .exitCode,
              0);
    const std::string part = out("set") + "/film.8";
    std::string damaged = readFile(part);
    damaged.at(damaged.size() / 2) ^= 0x10;
    writeFile(part, damaged);
    const std::vector<std::string> before = folderEntries(out("set"));
    const ProcessResult result = cli({"extract", out("set") + "/film.exe", "--stdout", "--password-file", pw});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_GT(result.out.size(), 0u) << "the first batch went out before the damage was met";
    EXPECT_LT(result.out.size(), bytes.size());
    EXPECT_TRUE(bytes.compare(0, result.out.size(), result.out) == 0) << "what went out is the file's start";
    EXPECT_NE(result.err.find("film.8 is damaged"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the chunks before it authenticated and were already written to standard output, "
                              "which holds only the start of the packed file"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(folderEntries(out("set")), before) << "nothing was written beside the set";
}

// An encrypted set always has a password.
TEST_F(CliEncrypt, RefusesToPackWithoutAPassword)
{
    const std::string src = source("a.bin", patternBytes(1000, 1));
    const std::string empty = source("empty-pw", "\n");
    const struct {
        const char* label;
        std::vector<std::string> args;
    } rows[] = {
        {"no_password_flag", {"pack", src, "--encrypt", "--split", "200K", "--no-password"}},
        {"empty_password", {"pack", src, "--encrypt", "--split", "200K", "--password-file", empty}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--output-dir", out(row.label)});
        const ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, Usage) << result.err;
        EXPECT_FALSE(fs::exists(out(row.label) + "/a.exe"));
    }
}

}  // namespace
}  // namespace farrowdeck::test
