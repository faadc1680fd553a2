// The Windows stub run for real under Wine on sets packed by the real run:
// round trips, damaged sets, hostile and Windows-reserved names, passwords,
// an existing output, names beyond ASCII. The Wine prefix is made once per
// test run by the wine.prefix fixture (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pack/JobRules.h"
#include "stub/StubFixture.h"
#include "stub/WineRunner.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// The exit codes these tests expect from the stub. They have to agree with the stub's own numbers;
// its help text, tested at the end, lists 4 as well.
constexpr int WrongPassword = 3;
constexpr int Damaged = 4;
constexpr int Io = 5;
constexpr int OutputExists = 6;

// Runs the base fixture's sets with the Windows stub. Tests pack or craft a set in setFolder(),
// run its file 0 through run() and then look at the exit code, the messages and what is left in
// the folders.
class WineStub : public StubFixture {
protected:
    void SetUp() override
    {
        // Chosen before the base SetUp runs, so that the base class already sees Windows while it
        // prepares.
        m_system = StubSystem::Windows;
        StubFixture::SetUp();
    }

    ProcessResult run(const std::string& file0, const std::vector<std::string>& args = {},
                      ProcessOptions options = {})
    {
        // The program keeps its Linux path, but the arguments are passed on unchanged. A path
        // among them must therefore go through windowsPath first, as intoOut does.
        return runUnderWine(file0, args, std::move(options));
    }

    // The stub's output folder argument, as Windows spells it.
    std::vector<std::string> intoOut() const { return {"--output-dir", windowsPath(outFolder())}; }
};

// ---- Round trips -----------------------------------------------------------------

struct WineTrip {
    const char* label;
    std::size_t size;
    std::string password;
    // CryptOnly here means one file without numbered parts.
    std::int64_t splitSize;
    bool viaStdin;
    // The exact number of files including file 0, or 0 when the row only requires at least one
    // part beside it.
    std::size_t files;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WineTrip. Failures then show the label.
void PrintTo(const WineTrip& row, std::ostream* out) { *out << row.label; }

const WineTrip WineTrips[] = {
    {"crypt_only", 2'500'000, "abc", CryptOnly, false, 1},
    {"crypt_only_password_on_stdin", 300'000, "p w", CryptOnly, true, 1},
    {"split_scrambled", 2'500'000, "secret", 1'300'000, true, 0},
    {"split_unscrambled", 2'500'000, "", 1'300'000, false, 0},
    {"many_parts_scrambled", 3'000'000, "k", 250'000, false, 0},
    {"many_parts_unscrambled", 3'000'000, "", 250'000, false, 0},
};

class WineRoundTrip : public WineStub, public ::testing::WithParamInterface<WineTrip> {};

TEST_P(WineRoundTrip, RebuildsTheSource)
{
    const WineTrip& row = GetParam();
    const std::string source = patternBytes(row.size, 31);
    const PackedSet set = pack("data.bin", source, row.password, row.splitSize);
    if (row.files != 0)
        EXPECT_EQ(set.parts.size() + 1, row.files);
    else
        EXPECT_GE(set.parts.size(), 1u);

    ProcessOptions options;
    std::vector<std::string> args = intoOut();
    if (row.viaStdin) {
        args.push_back("--password-stdin");
        options.input = row.password + "\r\n";
    } else if (!row.password.empty()) {
        options = withPassword(row.password);
    }
    const ProcessResult check = run(set.file0, {"--check"}, options);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("The set is complete"), std::string::npos) << check.out;

    const ProcessResult result = run(set.file0, args, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"data.bin"});
    EXPECT_TRUE(readFile(outFolder() + "/data.bin") == source);
}

INSTANTIATE_TEST_SUITE_P(Sets, WineRoundTrip, ::testing::ValuesIn(WineTrips),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WineStub, WritesBesideItselfWithoutAnOutputFolder)
{
    const PackedSet set = pack("beside.txt", "next to the set", "", 102'400);
    const ProcessResult result = run(set.file0);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/beside.txt"), "next to the set");
}

TEST_F(WineStub, InfoSaysWhatTheSetHolds)
{
    // Three files for any stub from 30 KB to 128 KB: file 0 and two parts.
    const PackedSet set = pack("report.pdf", patternBytes(500'000, 2), "pw", 250'000);
    const ProcessResult result = run(set.file0, {"--info"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Name:      report.pdf\nSize:      500,000 bytes\nFiles:     3\nScrambled: yes\nChecksums: report.sha256\n");
}

// ---- Damaged sets ------------------------------------------------------------------

TEST_F(WineStub, AMissingOrDamagedPartIsNamedAndNothingIsWritten)
{
    // Each row damages a fresh set in one way. The lambdas capture nothing, which lets them
    // convert to the plain function pointer.
    struct Row {
        const char* label;
        void (*damage)(const PackedSet&);
        // Only a piece of the error text. The "short" row stops after "data.1 is " and so leaves
        // the reported sizes open.
        const char* message;
    };
    // The vector counts from 0 and the file names from 1: parts[1] is data.2. The last row makes
    // data.3 five bytes longer than data.1, and the stub must report exactly those five as the
    // excess.
    const Row rows[] = {
        {"missing", [](const PackedSet& set) { fs::remove(set.parts[1]); }, "data.2 is missing"},
        {"short", [](const PackedSet& set) { fs::resize_file(set.parts[0], 1000); }, "data.1 is "},
        {"long_last", [](const PackedSet& set) { fs::resize_file(set.parts[2], fs::file_size(set.parts[0]) + 5); },
         "data.3 is 5 bytes too long"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row packs the same names, so the files of the row before have to go first. The
        // output folder needs no clearing, since each row expects it to stay empty.
        fs::remove_all(setFolder());
        fs::create_directories(setFolder());
        const PackedSet set = pack("data.bin", patternBytes(1'000'000, 5), "pw", 300'000);
        // Stops the test before the rows index parts[1] and parts[2] of a set that came out
        // smaller.
        ASSERT_EQ(set.parts.size(), 3u);
        row.damage(set);
        const ProcessResult result = run(set.file0, intoOut(), withPassword("pw"));
        EXPECT_EQ(result.exitCode, Damaged) << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Nothing was written."), std::string::npos) << result.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
    }
}

// ---- The checksum file -------------------------------------------------------------

// Puts data.sha256 beside a packed data.bin set, as sha256sum writes it,
// unless the packer wrote one.
PackedSet withChecksums(const PackedSet& set, const std::string& sourceFolder)
{
    const std::string folder = fs::path(set.file0).parent_path().string();
    // Changes into the folder first so that sha256sum prints a bare file name instead of a path.
    // Folder and name travel as $1 and $2, with "sh" filling $0, so the shell never parses spaces
    // or quotes in them.
    auto line = [](const std::string& where, const std::string& name) {
        const ProcessResult result =
            runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum -- \"$2\"", "sh", where, name});
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns a string.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    if (!fs::exists(folder + "/data.sha256")) {
        std::string lines = line(folder, "data.exe");
        for (const std::string& part : set.parts)
            lines += line(folder, fs::path(part).filename().string());
        // The source's own line is what allows the stub to vouch for the rebuilt file as well as
        // for the files of the set.
        lines += line(sourceFolder, "data.bin");
        writeFile(folder + "/data.sha256", lines);
    }
    return set;
}

TEST_F(WineStub, TheChecksumFileIsCheckedAndADamagedPartNamed)
{
    const std::string source = patternBytes(1'000'000, 9);
    const PackedSet set = withChecksums(pack("data.bin", source, "pw", 300'000), m_dir.path() + "/src");
    ASSERT_EQ(set.parts.size(), 3u);
    const ProcessResult check = run(set.file0, {"--check"}, withPassword("pw"));
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("Every file matches data.sha256, and so does the file it rebuilds"), std::string::npos)
        << check.out;
    const ProcessResult good = run(set.file0, intoOut(), withPassword("pw"));
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_TRUE(readFile(outFolder() + "/data.bin") == source);
    // With the good output still there, the damaged run could stop at the existing file, and the
    // check for an empty folder below would fail.
    fs::remove(outFolder() + "/data.bin");

    // The same length, one byte changed: only the checksum can tell.
    std::string bytes = readFile(set.parts[1]);
    // Flipping one bit changes the byte whatever its value was, which assigning a fixed value
    // could not promise.
    bytes[1234] ^= 0x20;
    writeFile(set.parts[1], bytes);
    const ProcessResult damaged = run(set.file0, intoOut(), withPassword("pw"));
    EXPECT_EQ(damaged.exitCode, Damaged) << damaged.err;
    EXPECT_NE(damaged.err.find("data.2 is damaged: its checksum does not match data.sha256"), std::string::npos)
        << damaged.err;
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

// ---- Names ---------------------------------------------------------------------------

// Names no system may take are a forged set's; names only Windows cannot
// hold were stored elsewhere, and the stub says just that (rebuilding them
// under another name is in WineRecipientsTest.cpp).
TEST_F(WineStub, HostileAndReservedNamesAreRefused)
{
    struct Row {
        std::string baseName;
        std::string extension;
        bool forged;
    };
    const std::vector<Row> rows = {
        {"..", "", true},         {"../evil", ".txt", true},   {"tab\there", ".txt", true},
        {"bell\a", "", true},     {"..\\evil", ".txt", false}, {"C:\\Windows\\evil", ".dll", false},
        {"CON", "", false},       {"con", ".txt", false},      {"NUL", ".tar.gz", false},
        {"com1", ".log", false},  {"LPT9", "", false},         {"aux", ".c", false},
        {"name", ".", false},     {"name ", "", false},        {"a:stream", "", false},
        {"what?", ".txt", false}, {"star*", ".txt", false},    {"pipe|", ".txt", false},
        {"quote\"", ".x", false}, {"less<", ".x", false},
        // Names that show as others are forged under Windows' rules too.
        {"invoice\xe2\x80\xaetxt", ".exe", true}, {"\xc2\x9b" "2J", ".txt", true},
        {"two\xe2\x80\xa8lines", ".txt", true}, {"isolated\xe2\x81\xa6", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.baseName + row.extension);
        const std::string file0 = craft("hostile.exe", makeHeader(-1, row.baseName, row.extension), "payload");
        const ProcessResult result = run(file0, intoOut());
        EXPECT_EQ(result.exitCode, row.forged ? Damaged : Io) << result.err;
        EXPECT_NE(result.err.find(row.forged ? "is damaged or forged: the stored name" : "cannot be used on Windows"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        EXPECT_EQ(folderEntries(setFolder()), std::vector<std::string>{"hostile.exe"});
        // --check refuses what the rebuild refuses, with its status.
        const ProcessResult check = run(file0, {"--check"});
        EXPECT_EQ(check.exitCode, result.exitCode) << check.out << check.err;
    }
}

// A name longer than Windows takes is refused by --check as by the rebuild,
// before anything is written.
TEST_F(WineStub, ANameTooLongForWindowsIsRefusedByCheckAsByTheRebuild)
{
    const std::string file0 = craft("long.exe", makeHeader(-1, std::string(252, 'n'), ".txt"), "payload");
    const ProcessResult check = run(file0, {"--check"});
    EXPECT_EQ(check.exitCode, Io) << check.err;
    EXPECT_NE(check.err.find("is longer than a file name may be here"), std::string::npos) << check.err;
    const ProcessResult result = run(file0, intoOut());
    EXPECT_EQ(result.exitCode, Io) << result.err;
    EXPECT_NE(result.err.find("is longer than a file name may be here"), std::string::npos) << result.err;
    EXPECT_TRUE(folderEntries(outFolder()).empty());
    const ProcessResult named = run(file0, {"--check", "--name", "short.txt"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
}

TEST_F(WineStub, ANameBeyondAsciiIsRebuiltUnderItsOwnName)
{
    // Mixes two-byte and three-byte UTF-8 sequences. Several of these characters do not exist in
    // code page 1252, so a stub that passed the name through the ANSI functions would lose them.
    const std::string name = "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xd0\xb6.txt";
    const PackedSet set = pack(name, "contents", "", 102'400);
    const ProcessResult result = run(set.file0, intoOut());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{name});
    EXPECT_EQ(readFile(outFolder() + "/" + name), "contents");
}

// A name stored by a system that wrote its ANSI code page (here 1252, as
// Wine's English locale has it) is no UTF-8; it is read in that code page.
TEST_F(WineStub, ANameThatIsNoUtf8IsReadInTheAnsiCodePage)
{
    // The byte E9 opens a three-byte sequence in UTF-8, but a dot follows it, so the name is not
    // valid. In code page 1252 the same byte is U+00E9, which the Linux side shows as C3 A9.
    const std::string file0 = craft("ansi.exe", makeHeader(-1, "caf\xe9", ".txt"), "latte");
    const ProcessResult result = run(file0, intoOut());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"caf\xc3\xa9.txt"});
}

// Paths past Windows' old limit of 260 characters: the set in such a
// folder, and the output in another.
TEST_F(WineStub, PathsLongerThanMaxPathWork)
{
    std::string deepSet = setFolder();
    std::string deepOut = outFolder();
    // Goes on until both paths have at least 300 characters. A level adds 49 of them, 9 for
    // "/folder-0" and 40 for the filler, which keeps each single folder name far below the usual
    // limit of 255.
    for (int level = 0; deepSet.size() < 300 || deepOut.size() < 300; ++level) {
        const std::string folder = "/folder-" + std::to_string(level) + std::string(40, 'x');
        deepSet += folder;
        deepOut += folder;
    }
    fs::create_directories(deepSet);
    fs::create_directories(deepOut);
    const PackedSet set = pack("long.bin", patternBytes(700'000, 4), "pw", 300'000);
    // The set is packed in the ordinary folder and moved afterwards. The loop below takes regular
    // files only, because the first level of the deep folder lies in the same place and must stay.
    ASSERT_EQ(set.parts.size(), 2u);
    // The set's files and its checksum file.
    for (const auto& entry : fs::directory_iterator(setFolder()))
        if (entry.is_regular_file())
            fs::rename(entry.path(), deepSet + "/" + entry.path().filename().string());
    // The expected "Every file matches long.sha256" depends on the packer having written this file
    // and on the move having included it.
    ASSERT_TRUE(fs::exists(deepSet + "/long.sha256"));
    const std::string file0 = deepSet + "/long.exe";
    const ProcessResult check = run(file0, {"--check"}, withPassword("pw"));
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("Every file matches long.sha256"), std::string::npos) << check.out;
    const ProcessResult result = run(file0, {"--output-dir", windowsPath(deepOut)}, withPassword("pw"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readFile(deepOut + "/long.bin") == patternBytes(700'000, 4));
    EXPECT_EQ(folderEntries(deepOut), std::vector<std::string>{"long.bin"});
}

// ---- Passwords and an existing output --------------------------------------------------

TEST_F(WineStub, AWrongPasswordIsRefusedAndNothingIsWritten)
{
    const PackedSet set = pack("secret.txt", "hidden", "right", CryptOnly);
    ProcessOptions stdinWrong;
    stdinWrong.input = "wrong\n";
    // One set serves all three attempts. The last gives no password at all, and since wineOptions
    // removes an inherited one, it must end with the same exit code as a wrong one.
    const std::vector<std::pair<std::vector<std::string>, ProcessOptions>> attempts = {
        {intoOut(), withPassword("wrong")},
        {{"--output-dir", windowsPath(outFolder()), "--password-stdin"}, stdinWrong},
        {intoOut(), ProcessOptions{}},  // none given, no console to ask on
    };
    for (const auto& [args, options] : attempts) {
        const ProcessResult result = run(set.file0, args, options);
        EXPECT_EQ(result.exitCode, WrongPassword) << result.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
    }
}

TEST_F(WineStub, AnExistingOutputIsKeptWithoutForce)
{
    const PackedSet set = pack("keep.txt", "new contents", "", 102'400);
    writeFile(outFolder() + "/keep.txt", "old contents");
    const ProcessResult kept = run(set.file0, intoOut());
    EXPECT_EQ(kept.exitCode, OutputExists) << kept.err;
    EXPECT_NE(kept.err.find("Give --force to replace it."), std::string::npos) << kept.err;
    EXPECT_EQ(readFile(outFolder() + "/keep.txt"), "old contents");
    // Also catches a temporary file left behind by the refused run.
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"keep.txt"});

    // Runs against the old file that the refused run left in place, so --force really has
    // something to replace.
    std::vector<std::string> force = intoOut();
    force.push_back("--force");
    const ProcessResult replaced = run(set.file0, force);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(readFile(outFolder() + "/keep.txt"), "new contents");
}

// A stored name that is file 0's own: the same file, whatever the case of
// its letters, is never written over.
TEST_F(WineStub, TheSetsOwnFileIsNeverTheOutput)
{
    const std::string file0 = craft("self.exe", makeHeader(-1, "SELF", ".EXE"), "payload");
    const std::string before = readFile(file0);
    // Without --output-dir the output goes beside the set, where SELF.EXE and self.exe are one
    // file to Windows although their bytes differ. Giving --force shows that it does not lift this
    // refusal.
    const ProcessResult result = run(file0, {"--force"});
    EXPECT_EQ(result.exitCode, OutputExists) << result.err;
    EXPECT_NE(result.err.find("is a file of the archive itself"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(file0), before);
    EXPECT_EQ(folderEntries(setFolder()), std::vector<std::string>{"self.exe"});
}

TEST_F(WineStub, HelpAndVersionAnswer)
{
    const ProcessResult help = run(appFolder() + WindowsStubRelativePath, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--info", "--check", "--output-dir DIR", "--force", "--password-stdin",
                             "FARROWDECK_PASSWORD", "--version", "  4    the archive is incomplete or damaged",
                             "Opened from Explorer, this program shows a window",
                             "started from a console (cmd, PowerShell, a script) or with any option"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const ProcessResult version = run(appFolder() + WindowsStubRelativePath, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Farrowdeck self-extractor " FD_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace farrowdeck::test
