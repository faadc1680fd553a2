// A set with its checksum file: damage that the files' lengths cannot show
// is found by content and named, by the stub and by the command line alike,
// and nothing is written. The checksum file is read by sha256sum too.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// The exit code expected from both the stub and farrowdeck-cli in every refusal tested here: a
// wrong digest, a missing part, and also a list that is malformed, names the wrong files or is a
// folder.
constexpr int Damaged = 4;
const std::string Password = "pw-of-the-set";

// The line that sha256sum writes for `file`, named `name`.
std::string sha256sumLine(const std::string& folder, const std::string& name)
{
    // The folder and name go in as $1 and $2 (the word sh fills $0), so the shell does not parse
    // them as code. The cd makes sha256sum print the bare name, as the set's list has it. The
    // result keeps its line end, so replacing it with nothing removes a whole line of the list.
    const ProcessResult result =
        runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum -- \"$2\"", "sh", folder, name});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// With --strict a badly formed line fails the run instead of only raising a warning. ignoreMissing
// is for a set not yet extracted, where the last line names data.bin and no such file lies beside
// the set.
ProcessResult sha256sumCheck(const std::string& folder, const std::string& list, bool ignoreMissing)
{
    return runProcess({"/bin/sh", "-c",
                       std::string("cd \"$1\" && sha256sum --strict -c ") + (ignoreMissing ? "--ignore-missing " : "") +
                           "\"$2\"",
                       "sh", folder, list});
}

// Changes one bit and keeps the length, so only a look at the content can find it. Flipping the
// same offset twice restores the file. A negative offset turns into a huge unsigned one and fails
// the range check.
void flipByte(const std::string& path, std::int64_t offset)
{
    std::string bytes = readFile(path);
    ASSERT_LT(static_cast<size_t>(offset), bytes.size());
    bytes[static_cast<size_t>(offset)] ^= 0x20;
    writeFile(path, bytes);
}

// Replaces the first match only. Text that is not found fails the test, since a damage case that
// changed nothing would otherwise run against an intact set. An empty `to` deletes the match.
void replaceIn(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = readFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    writeFile(path, text);
}

// Keeps the source and password of the latest pack, so packWithChecksums() has to run before
// runCli() or any comparison with m_source. The path helpers are public because the damage
// functions in the table below are no members and reach the fixture from outside.
class Checksums : public StubFixture {
public:
    using StubFixture::setFolder;
    // linesBySha256sum() and two damage cases hash data.bin here, because before extraction the
    // set's own folder has no copy of it.
    std::string sourceFolder() const { return m_dir.path() + "/src"; }
    std::string setFile(const std::string& name) const { return setFolder() + "/" + name; }

protected:
    // data.bin in 200,000-byte parts: data.exe, data.1 ... data.4, the last
    // one short; and the checksum file data.sha256 the run writes.
    PackedSet packWithChecksums(const std::string& password = Password, std::int64_t split = 200'000,
                                std::size_t size = 900'000)
    {
        m_source = patternBytes(size, 7);
        m_password = password;
        return pack("data.bin", m_source, password, split);
    }

    // What sha256sum writes for the set's files and the source, in order.
    std::string linesBySha256sum(const PackedSet& set)
    {
        std::string lines = sha256sumLine(setFolder(), "data.exe");
        for (const std::string& part : set.parts)
            lines += sha256sumLine(setFolder(), fs::path(part).filename().string());
        return lines + sha256sumLine(sourceFolder(), "data.bin");
    }

    // The password travels in the environment and not among the arguments. It is the one from the
    // latest pack, so a test that wants the command line to run without a password calls
    // runProcess() itself.
    ProcessResult runCli(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{FD_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, withPassword(m_password));
    }

    std::string m_source;
    std::string m_password;
};

struct DamageCase {
    const char* name;
    // Gets the fixture and the set as arguments because the table is built before any fixture
    // exists. It runs after packing and before the first reader.
    std::function<void(Checksums&, const PackedSet&)> damage;
    // Looked for as a substring of both output streams together. Control bytes from the list are
    // expected spelled out: the escape in the odd name comes back as the four characters \x1b.
    const char* named;       // what every reader must say
    // Asked only of readers that carry on after the first damaged file; the others may stop before
    // they reach it.
    const char* alsoNamed;   // what a check that goes on says too, or null
};

// GoogleTest finds this overload by the argument's namespace and prints the row's label in
// messages instead of the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Offset in file 0 of the first payload byte. Damage to file 0 has to land behind it, because
// runStub() executes that same file and a changed byte in front could break the program under
// test.
std::int64_t payloadStart(const PackedSet& set)
{
    return set.job.headerSize;
}

const DamageCase DamageCases[] = {
    {"byte_flipped_in_file_0_payload",
     [](Checksums&, const PackedSet& set) { flipByte(set.file0, payloadStart(set) + 1000); },
     "data.exe is damaged: its checksum does not match data.sha256", nullptr},
    {"byte_flipped_in_a_middle_part",
     [](Checksums& t, const PackedSet&) { flipByte(t.setFile("data.2"), 123'456); },
     "data.2 is damaged: its checksum does not match data.sha256", nullptr},
    {"byte_flipped_in_the_last_part",
     [](Checksums& t, const PackedSet&) { flipByte(t.setFile("data.4"), 5); },
     "data.4 is damaged: its checksum does not match data.sha256", nullptr},
    {"two_equal_parts_swapped",
     [](Checksums& t, const PackedSet&) {
         // A rename replaces its target, so the swap needs a third name; moving data.1 straight
         // onto data.2 would lose data.2. Both parts have the same length, so sizes give nothing
         // away.
         fs::rename(t.setFile("data.1"), t.setFile("swap"));
         fs::rename(t.setFile("data.2"), t.setFile("data.1"));
         fs::rename(t.setFile("swap"), t.setFile("data.2"));
     },
     "data.1 is damaged: its checksum does not match data.sha256",
     "data.2 is damaged: its checksum does not match data.sha256"},
    {"last_part_cut_short",
     [](Checksums& t, const PackedSet&) { fs::resize_file(t.setFile("data.4"), fs::file_size(t.setFile("data.4")) - 1000); },
     "data.4 is damaged: its checksum does not match data.sha256", nullptr},
    {"last_part_too_long",
     [](Checksums& t, const PackedSet&) { fs::resize_file(t.setFile("data.4"), fs::file_size(t.setFile("data.4")) + 1000); },
     "data.4 is damaged: its checksum does not match data.sha256", nullptr},
    {"part_missing", [](Checksums& t, const PackedSet&) { fs::remove(t.setFile("data.3")); }, "data.3 is missing",
     nullptr},
    {"wrong_line_for_a_part",
     [](Checksums& t, const PackedSet&) {
         const std::string line = sha256sumLine(t.setFolder(), "data.2");
         std::string wrong = line;
         // Any digit other than 0 becomes 0, and 0 becomes 1, so the digit differs yet stays
         // hexadecimal. The line is still well formed and the part is what gets reported, since a
         // reader sees only that the two disagree.
         wrong[10] = wrong[10] == '0' ? '1' : '0';
         replaceIn(t.setFile("data.sha256"), line, wrong);
     },
     "data.2 is damaged: its checksum does not match data.sha256", nullptr},
    {"wrong_line_for_the_packed_file",
     [](Checksums& t, const PackedSet&) {
         const std::string line = sha256sumLine(t.sourceFolder(), "data.bin");
         // Every file of the set still matches here. The mismatch shows only once the content has
         // been rebuilt and hashed, so this row also tests that an extraction which got that far
         // leaves no output behind.
         replaceIn(t.setFile("data.sha256"), line, std::string(64, 'f') + "  data.bin\n");
     },
     "data.bin is damaged: its checksum does not match data.sha256", nullptr},
    {"line_missing",
     [](Checksums& t, const PackedSet&) { replaceIn(t.setFile("data.sha256"), sha256sumLine(t.setFolder(), "data.3"), ""); },
     "data.sha256 does not match this set: line 4 names \"data.4\" where \"data.3\" belongs", nullptr},
    {"last_line_missing",
     [](Checksums& t, const PackedSet&) {
         // The remaining five lines are all in place, so the gap shows only at the end of the list
         // and the message gives no line number.
         replaceIn(t.setFile("data.sha256"), sha256sumLine(t.sourceFolder(), "data.bin"), "");
     },
     "data.sha256 does not match this set: it has no line for \"data.bin\"", nullptr},
    {"extra_line",
     [](Checksums& t, const PackedSet&) {
         writeFile(t.setFile("data.sha256"), readFile(t.setFile("data.sha256")) + std::string(64, 'a') + "  notes.txt\n");
     },
     "data.sha256 does not match this set: line 7 names \"notes.txt\", which is no file of this set", nullptr},
    {"name_that_does_not_belong",
     [](Checksums& t, const PackedSet&) { replaceIn(t.setFile("data.sha256"), "  data.2\n", "  evil\x1b[2J.2\n"); },
     "data.sha256 does not match this set: line 3 names \"evil\\x1b[2J.2\" where \"data.2\" belongs", nullptr},
    {"bad_hex",
     [](Checksums& t, const PackedSet&) {
         const std::string line = sha256sumLine(t.setFolder(), "data.1");
         replaceIn(t.setFile("data.sha256"), line, "g" + line.substr(1));
     },
     "data.sha256 is malformed: line 2 does not begin with 64 hexadecimal digits", nullptr},
    {"checksum_file_is_a_folder",
     [](Checksums& t, const PackedSet&) {
         fs::remove(t.setFile("data.sha256"));
         // A missing list is accepted with a notice, as the round trip below expects. A folder
         // under that name must not pass for a missing list.
         fs::create_directory(t.setFile("data.sha256"));
     },
     "data.sha256 is not a file", nullptr},
};

class ChecksumDamage : public Checksums, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ChecksumDamage, IsRefusedAndNamedByEveryReaderWithNothingWritten)
{
    const DamageCase& c = GetParam();
    const PackedSet set = packWithChecksums();
    c.damage(*this, set);
    // Taken after the damage, so a removed or renamed part belongs to the baseline and only what a
    // reader adds or takes away shows up as a difference.
    const auto before = folderEntries(setFolder());
    auto mentions = [](const ProcessResult& result, const char* text) {
        return (result.err + result.out).find(text) != std::string::npos;
    };

    struct Reader {
        const char* name;
        std::function<ProcessResult()> run;
        bool goesOn;  // a check names every damaged file
    };
    // All readers run in turn on the same damaged set. The one beside the set has no output
    // folder, so for it the comparison of the set's folder is what would show a leftover file.
    const Reader readers[] = {
        {"stub", [&] { return runStub(set.file0, {"--output-dir", outFolder()}, withPassword(Password)); }, false},
        {"stub beside the set", [&] { return runStub(set.file0, {}, withPassword(Password)); }, false},
        {"stub --check", [&] { return runStub(set.file0, {"--check"}, withPassword(Password)); }, true},
        {"farrowdeck-cli verify", [&] { return runCli({"verify", set.file0}); }, true},
        {"farrowdeck-cli extract", [&] {
             return runCli({"extract", set.file0, "--output-dir", outFolder(), "--quiet"});
         }, false},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const ProcessResult result = reader.run();
        EXPECT_EQ(result.exitCode, Damaged) << result.out << result.err;
        EXPECT_TRUE(mentions(result, c.named)) << result.out << result.err;
        if (c.alsoNamed && reader.goesOn) {
            EXPECT_TRUE(mentions(result, c.alsoNamed)) << result.out << result.err;
        }
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        EXPECT_EQ(folderEntries(setFolder()), before);
    }
}

// An empty prefix keeps the suite's name bare. The labels become part of the test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ChecksumDamage, ::testing::ValuesIn(DamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A check reads two files at a time: the damaged ones are still named in
// the set's order, each once, by every reader that goes on after the first.
struct OrderCase {
    const char* name;
    // The expected text is built by walking this list, so names in another order would make the
    // test fail.
    std::vector<std::string> damaged;  // in the set's order
    std::int64_t split = 200'000;      // data.exe, data.1 ... data.4
    std::size_t size = 900'000;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class ChecksumOrder : public Checksums, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ChecksumOrder, ACheckNamesEveryDamagedFileInTheSetsOrder)
{
    const OrderCase& c = GetParam();
    const PackedSet set = packWithChecksums(Password, c.split, c.size);
    std::string expected;
    for (const std::string& name : c.damaged) {
        // The whole expected text is compared at once, which catches a file left out, named twice
        // or named out of turn.
        flipByte(setFile(name), name == "data.exe" ? payloadStart(set) + 1000 : 100);
        expected += name + " is damaged: its checksum does not match data.sha256\n";
    }
    auto damagedLines = [](const std::string& text, const std::string& prefix) {
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // Lines without this phrase, such as a closing summary, are dropped. The rfind at
            // position 0 asks whether the line starts with the prefix: "farrowdeck-cli: data.3 is
            // damaged: ..." loses its first 16 characters. An empty prefix matches every line and
            // removes nothing.
            if (line.find(" is damaged: ") != std::string::npos)
                lines += (line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line) + "\n";
        }
        return lines;
    };
    // Without the password only the set's files are checked; with it the
    // rebuilt bytes are hashed beside them, in another kind of pass.
    ProcessOptions noPassword;
    // Without this, a password set in the environment of the test run itself could reach the
    // reader and turn this pass into a second one with the password.
    noPassword.unsetEnvironment = {"FARROWDECK_PASSWORD"};
    for (const ProcessOptions& password : {noPassword, withPassword(Password)}) {
        const bool given = password.environment.count("FARROWDECK_PASSWORD") > 0;
        SCOPED_TRACE(given ? "with the password" : "without the password");
        const ProcessResult check = runStub(set.file0, {"--check"}, password);
        EXPECT_EQ(check.exitCode, Damaged) << check.err;
        EXPECT_EQ(damagedLines(check.err, ""), expected) << check.err;
        // Started directly because runCli() would hand over the stored password in both passes.
        const ProcessResult verify = runProcess({FD_CLI_PATH, "verify", set.file0}, password);
        EXPECT_EQ(verify.exitCode, Damaged) << verify.err;
        EXPECT_EQ(damagedLines(verify.err, "farrowdeck-cli: "), expected) << verify.err;
    }
}

// Taken two at a time from the front, data.exe goes with data.1 and data.2 with data.3, while
// data.4 is left alone. The rows damage both, one or none of a pair. In the large sets data.3 is
// the last file and holds only the remainder of 9,500,000 bytes after three files of 3,000,000.
INSTANTIATE_TEST_SUITE_P(
    , ChecksumOrder,
    ::testing::Values(OrderCase{"file_0_and_the_first_part", {"data.exe", "data.1"}},
                      OrderCase{"both_files_of_a_pair", {"data.2", "data.3"}},
                      OrderCase{"the_second_of_a_pair", {"data.3"}},
                      OrderCase{"the_last_part_alone", {"data.4"}},
                      OrderCase{"every_file", {"data.exe", "data.1", "data.2", "data.3", "data.4"}},
                      // Parts of several read buffers, the last much shorter
                      // than the one it is read beside.
                      OrderCase{"a_short_last_part_beside_a_long_one",
                                {"data.exe", "data.2", "data.3"}, 3'000'000, 9'500'000},
                      OrderCase{"long_parts_every_other", {"data.1", "data.3"}, 3'000'000, 9'500'000}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const char* name;
    std::int64_t split;  // CryptOnly or a byte count
    bool checksums;
    const char* password;
    std::size_t size = 900'000;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class ChecksumRoundTrip : public Checksums, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ChecksumRoundTrip, EveryReaderRebuildsTheSourceAndSays)
{
    const RoundTripCase& c = GetParam();
    const PackedSet set = packWithChecksums(c.password, c.split, c.size);
    // Packing wrote the list, so the rows without checksums delete it. The readers must then still
    // succeed, but say that the content was not checked.
    if (!c.checksums)
        fs::remove(setFile("data.sha256"));
    ProcessOptions password = withPassword(c.password);

    const ProcessResult check = runStub(set.file0, {"--check"}, password);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find(c.checksums ? "Every file matches data.sha256, and so does the file it rebuilds"
                                         : "Content not checked: there is no data.sha256 beside the set"),
              std::string::npos)
        << check.out;

    const ProcessResult verify = runCli({"verify", set.file0});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find(c.checksums ? "Content matches data.sha256, the packed file's line included"
                                          : "Content not checked: there is no data.sha256"),
              std::string::npos)
        << verify.out;

    const ProcessResult info = runStub(set.file0, {"--info"});
    EXPECT_NE(info.out.find(c.checksums ? "Checksums: data.sha256\n" : "Checksums: none\n"), std::string::npos)
        << info.out;

    // This copy goes to the output folder and the stub's to the set's folder, so neither
    // extraction meets the other's data.bin.
    const ProcessResult cliOut =
        runCli({"extract", set.file0, "--output-dir", outFolder(), "--quiet"});
    ASSERT_EQ(cliOut.exitCode, 0) << cliOut.err;
    EXPECT_EQ(readFile(outFolder() + "/data.bin"), m_source);

    // The stub writes beside the set, where plain sha256sum -c then checks
    // the set's files and the rebuilt file together.
    const ProcessResult stub = runStub(set.file0, {}, password);
    ASSERT_EQ(stub.exitCode, 0) << stub.err;
    EXPECT_EQ(readFile(setFile("data.bin")), m_source);
    if (c.checksums) {
        // Missing files are not ignored this time: data.bin now lies beside the set, so every line
        // of the list has to pass, the packed file's included.
        const ProcessResult checked = sha256sumCheck(setFolder(), "data.sha256", false);
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_NE(checked.out.find("data.bin: OK"), std::string::npos) << checked.out;
    }
}

// The odd sizes miss the 64-byte blocks of SHA-256. A part of 1,100,007 bytes ends 39 bytes into a
// block (17,187 blocks are 1,099,968 bytes), and the source of 2,600,001 bytes ends one byte into
// its last.
INSTANTIATE_TEST_SUITE_P(, ChecksumRoundTrip,
                         ::testing::Values(RoundTripCase{"split_with_checksums", 200'000, true, "pw"},
                                           RoundTripCase{"split_without_checksums", 200'000, false, "pw"},
                                           RoundTripCase{"split_unscrambled_with_checksums", 200'000, true, ""},
                                           RoundTripCase{"crypt_only_with_checksums", CryptOnly, true, "pw"},
                                           RoundTripCase{"crypt_only_without_checksums", CryptOnly, false, "pw"},
                                           // Over several keystream blocks, parts ending at odd offsets,
                                           // and a password whose pattern is no whole number of hash
                                           // blocks: the set files' and the rebuilt file's digests are
                                           // taken together from pieces that end anywhere in a block.
                                           RoundTripCase{"odd_parts_three_byte_password", 1'100'007, true, "abc",
                                                         2'600'001},
                                           RoundTripCase{"crypt_only_three_byte_password", CryptOnly, true, "abc",
                                                         2'600'001},
                                           RoundTripCase{"odd_parts_unscrambled", 1'100'007, true, "", 2'600'001}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Checksums, ThePackWritesWhatSha256sumWrites)
{
    // The braces around 200'000 give both values the same type, which the list needs for its
    // element type to be deduced.
    for (const std::int64_t split : {std::int64_t{200'000}, CryptOnly}) {
        SCOPED_TRACE(split);
        // Each round starts from an empty folder, so parts of the split set are not left lying
        // beside the second one. The folder is made again because the set is packed into it.
        fs::remove_all(setFolder());
        fs::create_directories(setFolder());
        const PackedSet set = packWithChecksums(Password, split);
        // Compared byte for byte, so the order of lines, the two blanks before a name and the
        // final line end all count.
        EXPECT_EQ(readFile(setFile("data.sha256")), linesBySha256sum(set));
    }
}

TEST_F(Checksums, Sha256sumChecksTheSetBeforeExtraction)
{
    packWithChecksums();
    // data.bin is still only in the source folder, so its line is skipped. Finding "data.4: OK"
    // shows that the last part was really read and not skipped as well.
    const ProcessResult checked = sha256sumCheck(setFolder(), "data.sha256", true);
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("data.4: OK"), std::string::npos) << checked.out;
    flipByte(setFile("data.3"), 1);
    EXPECT_NE(sha256sumCheck(setFolder(), "data.sha256", true).exitCode, 0);
}

TEST_F(Checksums, WithoutThePasswordACheckLeavesThePackedFilesLineAndSaysSo)
{
    const PackedSet set = packWithChecksums();
    // Success here covers the set's own files only. The line for data.bin describes content that
    // needs the password to rebuild, so the message has to state that this line was left out.
    const ProcessResult check = runStub(set.file0, {"--check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("Every file matches data.sha256 (the rebuilt file's line needs the password)"),
              std::string::npos)
        << check.out;
    const ProcessResult verify = runProcess({FD_CLI_PATH, "verify", set.file0});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("the packed file's line needs the password and was not checked"), std::string::npos)
        << verify.out;
}

}  // namespace
}  // namespace farrowdeck::test
