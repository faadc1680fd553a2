// Stored names that would make a terminal or a reader show something else
// (C1 controls, line separators, text direction overrides and isolates):
// the name rules refuse them, every reader takes a set that stores one as
// forged and shows the name escaped. And whatever makes extract refuse a
// set before it writes, verify and the stub's --check say too, with the
// same exit status.

#include <gtest/gtest.h>

#include <filesystem>

#include "pack/JobRules.h"
#include "pack/SealedStream.h"
#include "pack/SplitRun.h"
#include "read/SetReader.h"
#include "stub/StubFixture.h"
#include "support/PathPieces.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int WrongPassword = 3;
constexpr int Damaged = 4;
constexpr int IoFailure = 5;

// "\xe2\x80\xae" for the bytes E2 80 AE: how printableName shows them.
std::string escaped(const std::string& bytes)
{
    std::string out;
    char hex[8];
    for (const char c : bytes) {
        snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

struct CodePoint {
    const char* label;
    std::string utf8;
    bool refused;
};

const CodePoint CodePoints[] = {
    {"c1_first", "\xc2\x80", true},
    {"c1_next_line", "\xc2\x85", true},
    {"c1_csi", "\xc2\x9b", true},
    {"c1_last", "\xc2\x9f", true},
    {"line_separator", "\xe2\x80\xa8", true},
    {"paragraph_separator", "\xe2\x80\xa9", true},
    {"left_to_right_embedding", "\xe2\x80\xaa", true},
    {"right_to_left_override", "\xe2\x80\xae", true},
    {"left_to_right_isolate", "\xe2\x81\xa6", true},
    {"pop_directional_isolate", "\xe2\x81\xa9", true},
    // Their neighbours, and the marks, which move no letters.
    {"no_break_space", "\xc2\xa0", false},
    {"latin_a_with_macron", "\xc4\x80", false},  // its second byte is 0x80
    {"hyphenation_point", "\xe2\x80\xa7", false},
    {"narrow_no_break_space", "\xe2\x80\xaf", false},
    {"before_the_isolates", "\xe2\x81\xa5", false},
    {"after_the_isolates", "\xe2\x81\xaa", false},
    {"left_to_right_mark", "\xe2\x80\x8e", false},
    {"right_to_left_mark", "\xe2\x80\x8f", false},
    {"arabic_letter_mark", "\xd8\x9c", false},
};

struct NameCase {
    std::string label;
    std::string name;
    std::string control;  // the code point's bytes
    bool refused;
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.label; }

// Each code point at the start, in the middle and at the end of a name.
std::vector<NameCase> nameCases()
{
    std::vector<NameCase> cases;
    for (const CodePoint& point : CodePoints) {
        const std::string& c = point.utf8;
        cases.push_back({std::string(point.label) + "_at_the_start", c + "invoice.txt", c, point.refused});
        // The override's own trick: "invoice<RLO>txt.exe" reads "invoiceexe.txt".
        cases.push_back({std::string(point.label) + "_in_the_middle", "invoice" + c + "txt.exe", c, point.refused});
        cases.push_back({std::string(point.label) + "_at_the_end", "invoice.txt" + c, c, point.refused});
    }
    return cases;
}

class NameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRule, RefusesLayoutControlsUnderBothRulesAndShowsThemEscaped)
{
    const NameCase& row = GetParam();
    EXPECT_EQ(reader::nameIsSafe(row.name.data(), row.name.size(), reader::NameRules::Posix), !row.refused);
    EXPECT_EQ(reader::nameIsSafe(row.name.data(), row.name.size(), reader::NameRules::Windows), !row.refused);
    reader::SetInfo info;
    memcpy(info.name, row.name.data(), row.name.size());
    info.nameLength = row.name.size();
    char shown[256];
    const std::string printed = reader::printableName(info, shown, sizeof shown);
    if (row.refused) {
        EXPECT_EQ(printed.find(row.control), std::string::npos) << printed;
        EXPECT_NE(printed.find(escaped(row.control)), std::string::npos) << printed;
    } else {
        EXPECT_EQ(printed, row.name);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePoints, NameRule, ::testing::ValuesIn(nameCases()),
                         [](const auto& info) { return info.param.label; });

TEST(NameRuleBytes, ALoneC1ByteIsKeptButShownEscaped)
{
    // No UTF-8 (a name in a Windows code page, where 0x9b is a letter):
    // it may be written, but an 8-bit terminal reads 0x9b as a control.
    const std::string name = "caf\xe9\x9b.txt";
    EXPECT_TRUE(reader::nameIsSafe(name.data(), name.size(), reader::NameRules::Posix));
    reader::SetInfo info;
    memcpy(info.name, name.data(), name.size());
    info.nameLength = name.size();
    char shown[64];
    EXPECT_STREQ(reader::printableName(info, shown, sizeof shown), "caf\xe9\\x9b.txt");
    // A control found after bytes that are no UTF-8 is still one.
    const std::string after = "\xff\xc2\x9b[2J";
    EXPECT_FALSE(reader::nameIsSafe(after.data(), after.size(), reader::NameRules::Posix));
}

// ---- Every reader on a set that stores such a name ---------------------------------

class HostileNames : public StubFixture {
protected:
    // An encrypted crypt-only set of `bytes` whose sealed name is
    // `baseName` + ".txt": packed from a plain source, the name then put in
    // the job (the packer itself refuses it) with the figures that follow
    // from its length.
    std::string packSealed(const std::string& baseName, const std::string& bytes, const std::string& password)
    {
        const std::string source = m_dir.path() + "/src/plain.txt";
        writeFile(source, bytes);
        SplitJob job;
        job.appFolder = appFolder();
        job.stubSystem = m_system;
        job.cryptOnly = true;
        job.encrypt = true;
        job.kdfLogN = 10;
        fillJobFigures(job, source, password);
        job.baseName = baseName;
        job.payloadSize = sealedStreamLength(job.fileSize, job.baseName, ".txt");
        job.remaining = job.payloadSize + job.headerSize;
        job.outputPath = outputPathFor(setFolder(), "sealed");
        EXPECT_EQ(runSplitJob(job, password, ProgressSink{}), RunOutcome::Completed);
        return job.outputPath;
    }

    // Every reader's exit status and output on `file0`, the password given.
    struct Reading {
        std::string reader;
        ProcessResult result;
    };
    std::vector<Reading> readAll(const std::string& file0, bool encrypted)
    {
        const ProcessOptions password = withPassword("pw");
        std::vector<Reading> readings{
            {"stub", runStub(file0, {"-o", outFolder()}, password)},
            {"stub --check", runStub(file0, {"--check"}, password)},
            {"extract", runCli({"extract", file0, "-o", outFolder(), "--force"}, password)},
            {"verify", runCli({"verify", file0}, password)},
            {"info", runCli({"info", file0}, password)},
        };
        // An encrypted set's name is for its password only; the stub's
        // --info asks for none.
        if (!encrypted)
            readings.push_back({"stub --info", runStub(file0, {"--info"})});
        return readings;
    }
};

TEST_F(HostileNames, EveryReaderTakesASetStoringOneAsForged)
{
    for (const NameCase& row : nameCases()) {
        SCOPED_TRACE(row.label);
        const std::string file0 = craft("hostile.exe", makeHeader(-1, row.name, ""), "payload");
        for (const Reading& reading : readAll(file0, false)) {
            SCOPED_TRACE(reading.reader);
            const ProcessResult& result = reading.result;
            const std::string said = result.out + result.err;
            if (!row.refused) {
                EXPECT_EQ(result.exitCode, 0) << said;
                continue;
            }
            EXPECT_EQ(result.exitCode, Damaged) << said;
            std::string shown = row.name;
            shown.replace(shown.find(row.control), row.control.size(), escaped(row.control));
            EXPECT_NE(said.find("is damaged or forged: the stored name \"" + shown + "\""), std::string::npos)
                << said;
            EXPECT_EQ(said.find(row.control), std::string::npos) << "shown raw: " << said;
        }
        if (row.refused)
            EXPECT_TRUE(folderEntries(outFolder()).empty());
        else
            EXPECT_EQ(readFile(outFolder() + "/" + row.name), "payload");
        fs::remove_all(outFolder());
        fs::create_directories(outFolder());
    }
}

TEST_F(HostileNames, AnEncryptedSetsSealedNameIsJudgedAlike)
{
    const std::pair<std::string, bool> names[] = {
        {"invoice\xe2\x80\xaetxt", true},
        {"\xc2\x9b" "2Jcleared", true},
        {"line\xe2\x80\xa8two", true},
        {"left\xe2\x81\xa6isolated", true},
        {"no\xc2\xa0" "break", false},
    };
    for (const auto& [baseName, refused] : names) {
        SCOPED_TRACE(baseName);
        fs::remove_all(setFolder());
        fs::create_directories(setFolder());
        const std::string file0 = packSealed(baseName, "sealed payload", "pw");
        for (const Reading& reading : readAll(file0, true)) {
            SCOPED_TRACE(reading.reader);
            const std::string said = reading.result.out + reading.result.err;
            EXPECT_EQ(reading.result.exitCode, refused ? Damaged : 0) << said;
            if (refused) {
                EXPECT_NE(said.find("is damaged or forged: the stored name"), std::string::npos) << said;
            }
        }
        if (refused) {
            EXPECT_TRUE(folderEntries(outFolder()).empty());
        } else {
            EXPECT_EQ(readFile(outFolder() + "/" + baseName + ".txt"), "sealed payload");
        }
        fs::remove_all(outFolder());
        fs::create_directories(outFolder());
    }
}

// ---- verify and --check refuse what extract refuses ---------------------------------

struct Refusal {
    const char* label;
    std::string baseName;
    std::string extension;
    bool encrypted;
    std::string password;  // what the set stores
    bool partMissing;      // a split set whose one part is not there
    int status;            // every reader's, without --name
    std::string message;
    bool nameMatters;      // --name makes the set readable
};

void PrintTo(const Refusal& row, std::ostream* out) { *out << row.label; }

const Refusal Refusals[] = {
    {"longest_name_fits", std::string(251, 'n'), ".txt", false, "", false, 0, "", false},
    {"name_of_256_bytes", std::string(252, 'n'), ".txt", false, "", false, IoFailure,
     "is longer than a file name may be here", true},
    {"name_of_300_bytes", std::string(200, 'n'), "." + std::string(99, 'e'), false, "pw", false, IoFailure,
     "is longer than a file name may be here", true},
    {"sealed_name_of_256_bytes", std::string(252, 'n'), ".txt", true, "pw", false, IoFailure,
     "is longer than a file name may be here", true},
    {"a_path", "../escape", ".txt", false, "", false, Damaged, "is damaged or forged", true},
    {"a_text_direction_override", "invoice\xe2\x80\xaetxt", ".exe", false, "", false, Damaged,
     "is damaged or forged", true},
    {"wrong_password", "data", ".bin", false, "other", false, WrongPassword, "rong password", false},
    {"missing_part", "data", ".bin", false, "", true, Damaged, "is missing", false},
};

class ExtractRefusal : public HostileNames, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ExtractRefusal, VerifyAndCheckGiveTheSameStatus)
{
    const Refusal& row = GetParam();
    std::string file0;
    if (row.encrypted) {
        ASSERT_EQ(row.extension, ".txt");
        file0 = packSealed(row.baseName, "contents", row.password);
    } else {
        file0 = craft("set.exe", makeHeader(row.partMissing ? 1 : -1, row.baseName, row.extension, row.password),
                      "contents");
    }
    const ProcessOptions password = withPassword("pw");
    for (const bool chosen : {false, true}) {
        if (chosen && !row.nameMatters)
            continue;
        SCOPED_TRACE(chosen ? "with --name" : "the stored name");
        const std::vector<std::string> name =
            chosen ? std::vector<std::string>{"--name", "chosen.txt"} : std::vector<std::string>{};
        const auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), name.begin(), name.end());
            return args;
        };
        const int expected = chosen ? 0 : row.status;
        const ProcessResult extracted = runCli(with({"extract", file0, "-o", outFolder()}), password);
        const ProcessResult stubbed = runStub(file0, with({"-o", outFolder(), "--force"}), password);
        const ProcessResult verified = runCli(with({"verify", file0}), password);
        const ProcessResult checked = runStub(file0, with({"--check"}), password);
        EXPECT_EQ(extracted.exitCode, expected) << extracted.err;
        EXPECT_EQ(stubbed.exitCode, expected) << stubbed.err;
        EXPECT_EQ(verified.exitCode, expected) << verified.out << verified.err;
        EXPECT_EQ(checked.exitCode, expected) << checked.out << checked.err;
        if (expected != 0) {
            for (const ProcessResult* result : {&extracted, &stubbed, &verified, &checked})
                EXPECT_NE(result->err.find(row.message), std::string::npos) << result->err;
            EXPECT_EQ(verified.out, "");
            EXPECT_TRUE(folderEntries(outFolder()).empty());
        }
        fs::remove_all(outFolder());
        fs::create_directories(outFolder());
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ExtractRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace farrowdeck::test
