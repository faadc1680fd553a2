// Passwords as every reader takes them: a password file or redirected input
// is read by one rule in the command line and the Linux stub (the Windows
// stub's rows are in WineReadersTest.cpp), and a right password that no
// longer matches a damaged header is told apart from a wrong one where the
// checksum file can tell.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "format/Keystream.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int WrongPassword = 3;
constexpr int Damaged = 4;

ProcessOptions onStdin(const std::string& bytes)
{
    ProcessOptions options;
    options.input = bytes;
    return options;
}

// ---- One rule for a password line -------------------------------------------

struct PasswordLine {
    const char* label;
    std::string bytes;     // the password file, or what standard input holds
    std::string password;  // what it must hold for every program
};

void PrintTo(const PasswordLine& row, std::ostream* out) { *out << row.label; }

const PasswordLine PasswordLines[] = {
    {"no_line_end", "pass word", "pass word"},
    {"lf", "pass word\n", "pass word"},
    {"crlf", "pass word\r\n", "pass word"},
    {"lone_cr_at_the_end", "pass word\r", "pass word"},
    {"first_of_several_lines", "pass word\nsecond\n", "pass word"},
    {"first_of_several_crlf_lines", "pass word\r\nsecond\r\n", "pass word"},
    {"only_one_cr_goes", "pass word\r\r\n", "pass word\r"},
    {"a_cr_inside_stays", "pass\rword\n", "pass\rword"},
    {"blanks_stay", " pass word \n", " pass word "},
};

class PasswordLineRule : public StubFixture, public ::testing::WithParamInterface<PasswordLine> {};

TEST_P(PasswordLineRule, IsTheSameForEveryProgramAndSource)
{
    const PasswordLine& row = GetParam();
    const std::string file = m_dir.path() + "/password.txt";
    writeFile(file, row.bytes);
    const std::string source = m_dir.path() + "/src/data.bin";
    writeFile(source, patternBytes(150'000, 23));

    // Packed with the password itself (the variable is taken as it is),
    // with the file and with standard input: three sets with one password.
    struct Pack {
        const char* name;
        std::vector<std::string> args;
        ProcessOptions options;
    };
    const Pack packs[] = {
        {"variable", {}, withPassword(row.password)},
        {"--password-file", {"--password-file", file}, {}},
        {"--password-stdin", {"--password-stdin"}, onStdin(row.bytes)},
    };
    for (const Pack& packing : packs) {
        SCOPED_TRACE(std::string("packed with ") + packing.name);
        const std::string folder = m_dir.path() + "/" + packing.name;
        fs::create_directories(folder);
        std::vector<std::string> args{"pack", source, "--crypt-only", "--for", "linux", "-o", folder, "-q"};
        args.insert(args.end(), packing.args.begin(), packing.args.end());
        const ProcessResult packed = runCli(args, packing.options);
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        const std::string file0 = folder + "/data.exe";

        const ProcessResult byVariable = runStub(file0, {"--check"}, withPassword(row.password));
        EXPECT_EQ(byVariable.exitCode, 0) << byVariable.err;
        EXPECT_NE(byVariable.out.find("the password is right"), std::string::npos) << byVariable.out;

        struct Reader {
            const char* name;
            std::function<ProcessResult()> run;
        };
        const Reader readers[] = {
            {"stub --password-stdin", [&] { return runStub(file0, {"--check", "--password-stdin"}, onStdin(row.bytes)); }},
            {"verify --password-file", [&] { return runCli({"verify", file0, "--password-file", file}); }},
            {"verify --password-stdin", [&] { return runCli({"verify", file0, "--password-stdin"}, onStdin(row.bytes)); }},
            {"extract --password-file",
             [&] { return runCli({"extract", file0, "--password-file", file, "-o", outFolder(), "-f", "-q"}); }},
        };
        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.name);
            const ProcessResult result = reader.run();
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        }
        EXPECT_TRUE(readFile(outFolder() + "/data.bin") == patternBytes(150'000, 23));
        // And the rule is no "anything goes": one byte more is wrong.
        EXPECT_EQ(runStub(file0, {"--check"}, withPassword(row.password + "x")).exitCode, WrongPassword);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, PasswordLineRule, ::testing::ValuesIn(PasswordLines),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- A damaged stored password ------------------------------------------------

// The offset in file 0 of the stored (scrambled) password's first byte:
// behind the stub, the part count and the extension.
std::int64_t storedPasswordAt(const PackedSet& set, std::size_t stubLength)
{
    const std::string extension = fs::path(set.job.sourcePath).extension().string();
    return static_cast<std::int64_t>(stubLength + 4 + 1 + extension.size() + 1);
}

struct HeaderDamage {
    const char* label;
    bool flipPasswordByte;
    bool keepChecksums;
    std::string given;  // the password the readers are given
    int exitCode;
    const char* message;
};

void PrintTo(const HeaderDamage& row, std::ostream* out) { *out << row.label; }

const HeaderDamage HeaderDamages[] = {
    {"right_password_damaged_header", true, true, "pw", Damaged,
     "data.exe is damaged: its checksum does not match data.sha256"},
    // Without the checksum file nothing tells the two apart.
    {"right_password_damaged_header_no_checksums", true, false, "pw", WrongPassword, "rong password"},
    // Reading file 0 calls no sound set damaged.
    {"wrong_password_sound_header", false, true, "pW", WrongPassword, "rong password"},
};

class DamagedStoredPassword : public StubFixture, public ::testing::WithParamInterface<HeaderDamage> {};

TEST_P(DamagedStoredPassword, IsToldApartFromAWrongPassword)
{
    const HeaderDamage& row = GetParam();
    const PackedSet set = pack("data.bin", patternBytes(600'000, 24), "pw", 200'000);
    if (row.flipPasswordByte) {
        std::string bytes = readFile(set.file0);
        const auto at = static_cast<std::size_t>(storedPasswordAt(set, stubBytes().size()));
        std::string scrambled = "pw";
        format::scramblePassword(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
        ASSERT_EQ(bytes.substr(at, 2), scrambled) << "the stored password is where the header puts it";
        bytes[at] ^= 0x04;
        writeFile(set.file0, bytes);
    }
    if (!row.keepChecksums)
        fs::remove(setFolder() + "/data.sha256");
    const std::string file = m_dir.path() + "/password.txt";
    writeFile(file, row.given + "\n");
    const auto before = folderEntries(setFolder());

    struct Reader {
        const char* name;
        std::function<ProcessResult()> run;
    };
    const Reader readers[] = {
        {"stub", [&] { return runStub(set.file0, {"-o", outFolder()}, withPassword(row.given)); }},
        {"stub --password-stdin",
         [&] { return runStub(set.file0, {"-o", outFolder(), "--password-stdin"}, onStdin(row.given + "\n")); }},
        {"stub --check", [&] { return runStub(set.file0, {"--check"}, withPassword(row.given)); }},
        {"verify", [&] { return runCli({"verify", set.file0}, withPassword(row.given)); }},
        {"extract", [&] { return runCli({"extract", set.file0, "-o", outFolder()}, withPassword(row.given)); }},
        {"extract --password-file",
         [&] { return runCli({"extract", set.file0, "-o", outFolder(), "--password-file", file}); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const ProcessResult result = reader.run();
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        EXPECT_EQ(folderEntries(setFolder()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, DamagedStoredPassword, ::testing::ValuesIn(HeaderDamages),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace farrowdeck::test
