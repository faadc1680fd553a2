// Encrypted sets read by the command line and the Linux stub: the damage
// table (every reader refuses each row with its message and exit status,
// and writes nothing), the password and the name nowhere in the set, and
// the stub's info and check without the password.

#include <gtest/gtest.h>

#include <cctype>

#include "format/Header.h"
#include "stub/EncryptedDamage.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

enum class Reader { Cli, LinuxStub };

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct DamageCase {
    std::size_t row;
    bool manifest;
    Reader reader;
};

void PrintTo(const DamageCase& row, std::ostream* out)
{
    *out << damageRows()[row.row].label << (row.manifest ? ", with checksums, " : ", without, ")
         << (row.reader == Reader::Cli ? "command line" : "Linux stub");
}

std::string caseName(const ::testing::TestParamInfo<DamageCase>& info)
{
    return std::string(damageRows()[info.param.row].label) + (info.param.manifest ? "_with_checksums" : "_without") +
           (info.param.reader == Reader::Cli ? "_cli" : "_linux_stub");
}

std::vector<DamageCase> allCases()
{
    std::vector<DamageCase> cases;
    for (std::size_t row = 0; row < damageRows().size(); ++row)
        for (const bool manifest : {true, false})
            for (const Reader reader : {Reader::Cli, Reader::LinuxStub})
                cases.push_back({row, manifest, reader});
    return cases;
}

class EncryptedDamage : public EncryptedDamageSuite<StubSystem::Linux, DamageCase> {};

TEST_P(EncryptedDamage, IsRefusedWithItsMessageAndNothingIsWritten)
{
    ASSERT_TRUE(s_packed) << s_problem;
    const DamageRow& row = damageRows()[GetParam().row];
    const bool manifest = GetParam().manifest;
    std::string file0;
    const std::string out = damagedCopy(row, manifest, builtStubPath(), &file0);

    ProcessResult result;
    if (GetParam().reader == Reader::Cli) {
        writeFile(m_dir.file("pw"), std::string(row.password) + "\n");
        result = runProcess({FD_CLI_PATH, "extract", file0, "--output-dir", out, "--password-file", m_dir.file("pw")});
    } else {
        ProcessOptions options;
        options.input = std::string(row.password) + "\n";
        options.unsetEnvironment = {"FARROWDECK_PASSWORD"};
        result = runProcess({file0, "--output-dir", out, "--password-stdin"}, options);
    }
    EXPECT_EQ(result.exitCode, manifest ? row.statusWithManifest : row.statusWithout) << result.err;
    // The command line writes "farrowdeck-cli: wrong password", the stub
    // "Wrong password".
    EXPECT_NE(lowered(result.err).find(lowered(manifest ? row.messageWithManifest : row.messageWithout)),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(folderEntries(out).empty()) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(Table, EncryptedDamage, ::testing::ValuesIn(allCases()), caseName);

// ---- The set as a stranger sees it ---------------------------------------------

class EncryptedSet : public StubFixture {};

// Every byte of every file of the set, the checksum file included, is
// searched for the password, for the password as the classic header would
// store it, and for the packed file's name.
TEST_F(EncryptedSet, HoldsNeitherThePasswordNorTheName)
{
    const std::string password = "Zebrafinch-Passphrase-9";
    std::string scrambled = password;
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] ^= format::HeaderKey[i % format::HeaderKeyLength];
    writeFile(m_dir.file("pw"), password + "\n");
    writeFile(m_dir.file("ledger-2026.ods"), patternBytes(200'000, 3));
    for (const char* mode : {"--crypt-only", "--split"}) {
        SCOPED_TRACE(mode);
        const std::string out = m_dir.file(std::string("out") + mode);
        std::vector<std::string> argv{FD_CLI_PATH, "pack", m_dir.file("ledger-2026.ods"), "--encrypt",
                                      "--password-file", m_dir.file("pw"), "--output-dir", out, "--for", "linux", mode};
        if (std::string(mode) == "--split")
            argv.push_back("100K");
        const ProcessResult packed = runProcess(argv);
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        const auto files = folderEntries(out);
        ASSERT_GE(files.size(), 2u);  // the set and its checksum file
        for (const std::string& name : files) {
            const std::string bytes = readFile(out + "/" + name);
            EXPECT_EQ(bytes.find(password), std::string::npos) << name;
            EXPECT_EQ(bytes.find(scrambled), std::string::npos) << name;
            EXPECT_EQ(bytes.find("ledger-2026.ods"), std::string::npos) << name;
            EXPECT_EQ(bytes.find(".ods"), std::string::npos) << name;
        }
    }
}

// Without the password the stub says only that the set is encrypted and
// how many files it has; with it, --check opens every chunk.
TEST_F(EncryptedSet, StubInfoAndCheck)
{
    writeFile(m_dir.file("pw"), "pw-of-the-set\n");
    writeFile(m_dir.file("notes.txt"), patternBytes(300'000, 4));
    const std::string out = m_dir.file("set");
    const ProcessResult packed =
        runProcess({FD_CLI_PATH, "pack", m_dir.file("notes.txt"), "--encrypt", "--password-file", m_dir.file("pw"),
                    "--output-dir", out, "--for", "linux", "--split", "120K"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const std::string file0 = out + "/notes.exe";

    const ProcessResult info = runStub(file0, {"--info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Encrypted: yes"), std::string::npos) << info.out;
    const std::size_t files = folderEntries(out).size() - 1;  // less the checksum file
    EXPECT_GE(files, 3u);
    EXPECT_NE(info.out.find("Files:     " + std::to_string(files)), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("notes.txt"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("300,000"), std::string::npos) << info.out;

    ProcessOptions right;
    right.input = "pw-of-the-set\n";
    const ProcessResult check = runStub(file0, {"--check", "--password-stdin"}, right);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("Every encrypted chunk authenticates"), std::string::npos) << check.out;

    // The stub rebuilds what the command line (OpenSSL's primitives) sealed.
    const ProcessResult rebuilt = runStub(file0, {"--output-dir", m_dir.file("set"), "--password-stdin"}, right);
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(readFile(out + "/notes.txt"), readFile(m_dir.file("notes.txt")));
}

}  // namespace
}  // namespace farrowdeck::test
