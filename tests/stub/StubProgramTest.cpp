// The stub as a program: its options, its passwords, what it does about an
// existing output and a folder it cannot write, its size and its linking.

#include <gtest/gtest.h>

#include <elf.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "read/SetReader.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// The stub's exit codes, written out as numbers so that a change in the program shows up as a
// failure. The help test looks for the same numbers in the --help text, so the two have to change
// together.
constexpr int Usage = 2;
constexpr int WrongPassword = 3;
constexpr int Damaged = 4;
constexpr int IoFailure = 5;
constexpr int OutputExists = 6;

// ---- The binary -------------------------------------------------------------

TEST(StubBinary, IsWithinItsSizeBudget)
{
    const auto size = fs::file_size(builtStubPath());
    // 88 KiB is 90,112 bytes. Many sets below are split at 102,400 bytes, and file 0 has to hold
    // the stub within that, so a stub at the limit leaves 12,288 bytes for header and payload.
    EXPECT_LE(size, 88u * 1024u) << "the stub counts toward the smallest split size";
}

// Reads the ELF tables straight from the file's bytes. A program that needs the dynamic loader
// names it in a PT_INTERP segment and describes its libraries in a PT_DYNAMIC one, so the absence
// of both shows that the stub runs without either.
TEST(StubBinary, IsStaticWithoutDynamicSectionOrInterpreter)
{
    const std::string bytes = readFile(builtStubPath());
    // An assertion, not an expectation: the copy below would read past the end of a shorter file.
    ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    // Copied into a struct instead of cast, because the string's bytes need not be aligned for
    // one.
    memcpy(&header, bytes.data(), sizeof header);
    ASSERT_EQ(memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    EXPECT_EQ(header.e_type, ET_EXEC) << "a static PIE would carry a dynamic section";
    ASSERT_GT(header.e_phnum, 0);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        // The end of the entry is checked before it is copied. With a table at offset 64 and
        // entries of 56 bytes, segment 1 needs a file of at least 64 + 2 * 56 = 176 bytes.
        ASSERT_LE(header.e_phoff + (i + 1) * sizeof segment, bytes.size());
        memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_DYNAMIC)) << "segment " << i;
        EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_INTERP)) << "segment " << i;
    }
    // Section headers are optional in an executable, so a count of zero is accepted here, while a
    // file without segments was refused above.
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        ASSERT_LE(header.e_shoff + (i + 1) * sizeof section, bytes.size());
        memcpy(&section, bytes.data() + header.e_shoff + i * sizeof section, sizeof section);
        EXPECT_NE(section.sh_type, static_cast<Elf64_Word>(SHT_DYNAMIC)) << "section " << i;
    }
}

// Nothing follows the archive-free stub, so the length worked out from its headers must be the
// whole file size. In a set the archive begins at exactly that offset, as craftRaw() lays it out;
// a wrong length would make the reader look for the header in the wrong place.
TEST(StubBinary, ItsOwnHeadersGiveItsLength)
{
    const int fd = ::open(builtStubPath().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::int64_t length = 0;
    reader::ReadError error;
    const auto size = static_cast<std::int64_t>(fs::file_size(builtStubPath()));
    EXPECT_EQ(reader::findStubLength(fd, size, &length, &error), reader::Status::Ok) << error.message;
    EXPECT_EQ(length, size);
    ::close(fd);
}

// Uses the bare copy that SetUp() installed. The message opens with the name of the file that was
// run, here "stub".
TEST_F(StubFixture, RunAloneItSaysItHoldsNoArchive)
{
    const ProcessResult result = runStub(appFolder() + LinuxStubRelativePath);
    EXPECT_EQ(result.exitCode, Damaged);
    EXPECT_EQ(result.err, "stub holds no archive: it ends where the self-extractor ends\nNothing was written.\n");
}

// ---- Options ------------------------------------------------------------------

TEST_F(StubFixture, HelpDocumentsTheOptionsAndExitCodes)
{
    // The bare stub is enough: help is given with exit code 0 although the same file without
    // arguments ends as Damaged.
    const ProcessResult result = runStub(appFolder() + LinuxStubRelativePath, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // The leading blanks and the gap after each number are part of the text looked for, so a new
    // layout of the exit code table fails here too.
    for (const char* text : {"--info", "--check", "--output-dir DIR", "--force", "--password-stdin",
                             "FARROWDECK_PASSWORD", "  2    bad usage", "  3    wrong password",
                             "  4    the archive is incomplete or damaged", "  5    a file could not be read",
                             "  6    the output file exists"})
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
}

TEST_F(StubFixture, BadUsageIsRefusedBeforeAnythingElse)
{
    // A complete set without a password: if one of the cases were let through, the stub could go
    // on to write u.txt, which the last check would find.
    const PackedSet set = pack("u.txt", "u", "", 102'400);
    // Covers unknown options, a stray argument, options lacking their value in both the separate
    // and the joined form, two modes at once, and names that are not a plain file name.
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"}, {"extra-argument"}, {"--output-dir"}, {"--output-dir="}, {"-o"}, {"-x"},
        {"--info", "--check"}, {"--name"}, {"--name="}, {"--name", "a/b"}, {"--name", ".."}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const ProcessResult result = runStub(set.file0, args);
        EXPECT_EQ(result.exitCode, Usage);
        // The hint uses the name of file 0, which is u.exe for a source called u.txt.
        EXPECT_NE(result.err.find("Try 'u.exe --help'."), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(setFolder() + "/u.txt"));
}

// --name writes the file under a name of the recipient's choosing; the
// stored name is then not used at all, so even a forged one does no harm.
TEST_F(StubFixture, NameChoosesTheOutputsName)
{
    const PackedSet set = pack("report.pdf", "report", "", 102'400);
    // The stored base name and extension join to "../escape.txt", a path that leads out of the
    // output folder.
    const std::string forged = craft("forged.exe", makeHeader(-1, "../escape", ".txt"), "forged");
    const struct {
        const char* label;
        std::string file0;
        std::vector<std::string> args;
        const char* written;
        const char* contents;
    } rows[] = {
        {"a set's own name replaced", set.file0, {"--name", "renamed.pdf"}, "renamed.pdf", "report"},
        {"joined form", set.file0, {"--name=joined.pdf"}, "joined.pdf", "report"},
        {"a forged name never used", forged, {"--name", "safe.txt"}, "safe.txt", "forged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> args{"-o", outFolder()};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ProcessResult result = runStub(row.file0, args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The whole folder is compared, so a second file under the stored name or a leftover
        // temporary file fails as well. That is why each round removes its output at the end.
        EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{row.written});
        EXPECT_EQ(readFile(outFolder() + "/" + row.written), row.contents);
        fs::remove(outFolder() + "/" + row.written);
    }
    // The same forged file without --name: now the stored name would be used, and the run is
    // refused as damaged.
    const ProcessResult refused = runStub(forged, {"-o", outFolder()});
    EXPECT_EQ(refused.exitCode, Damaged);
    EXPECT_NE(refused.err.find("is damaged or forged: the stored name \"../escape.txt\" is not a plain file name"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

TEST_F(StubFixture, InfoTellsWhatTheSetHolds)
{
    // 1,234,567 bytes and the stub exceed two files of 500,000 but fit in three, hence "Files: 3".
    // No password is given, so the output also shows that --info works on a protected set without
    // one.
    const PackedSet set = pack("report.pdf", patternBytes(1'234'567, 2), "pw", 500'000);
    const ProcessResult result = runStub(set.file0, {"--info"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Name:      report.pdf\n"
              "Size:      1,234,567 bytes\n"
              "Files:     3\n"
              "Scrambled: yes\n"
              "Checksums: report.sha256\n");
    EXPECT_FALSE(fs::exists(setFolder() + "/report.pdf"));

    // Three bytes fit in file 0 beside the stub, so the count is 1 and no numbered part exists.
    const PackedSet plain = pack("plain.bin", "abc", "", 102'400);
    EXPECT_EQ(runStub(plain.file0, {"--info"}).out,
              "Name:      plain.bin\nSize:      3 bytes\nFiles:     1\nScrambled: no\nChecksums: plain.sha256\n");
}

TEST_F(StubFixture, CheckVerifiesTheSetAndAGivenPassword)
{
    const PackedSet set = pack("report.pdf", patternBytes(700'000, 2), "pw", 500'000);
    // No password is not a failure for --check: the files of the set can still be compared with
    // their checksums, and the output says which part was left open.
    const ProcessResult unchecked = runStub(set.file0, {"--check"});
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_EQ(unchecked.out, "The set is complete: 2 files; the password was not checked\n"
                             "Every file matches report.sha256 (the rebuilt file's line needs the password)\n");

    // With the password the rebuilt file's checksum is compared too, yet the last line of the test
    // shows that no report.pdf is left in the folder.
    const ProcessResult right = runStub(set.file0, {"--check"}, withPassword("pw"));
    EXPECT_EQ(right.exitCode, 0);
    EXPECT_EQ(right.out, "The set is complete: 2 files; the password is right\n"
                         "Every file matches report.sha256, and so does the file it rebuilds\n");

    ProcessOptions wrongOnStdin;
    // Differs from "pw" only in case. The expected message has no "Nothing was written." line,
    // which the extraction runs below do print.
    wrongOnStdin.input = "pW\n";
    const ProcessResult wrong = runStub(set.file0, {"--check", "--password-stdin"}, wrongOnStdin);
    EXPECT_EQ(wrong.exitCode, WrongPassword);
    EXPECT_EQ(wrong.err, "Wrong password\n");
    EXPECT_FALSE(fs::exists(setFolder() + "/report.pdf"));
}

// ---- Passwords ------------------------------------------------------------------

struct PasswordCase {
    // Also becomes the end of the test's name, so it has to be unique and made of letters, digits
    // and underscores, as GoogleTest demands.
    const char* label;
    std::vector<std::string> args;
    // Goes to the stub's standard input, line end included.
    std::string input;
    // Keeps an empty password apart from none at all: when true, the variable is set even if
    // environmentValue is empty.
    bool fromEnvironment;
    std::string environmentValue;
    // The first line of the error output; the test itself adds "Nothing was written." to it.
    std::string message;
};

// Named rows print as their label, not as bytes.
void PrintTo(const PasswordCase& row, std::ostream* out) { *out << row.label; }

// The set's password is "secret". The first rows miss it narrowly, by case, by a missing last
// letter or by an extra one, so a comparison that ignores case or stops at the shorter length
// would fail. The length rows lie above the limit of 255 bytes; the one with 256 ends in "\r\n",
// which must not count toward the length nor hide the extra byte.
const PasswordCase WrongPasswords[] = {
    {"wrong_in_environment", {}, "", true, "secreT", "Wrong password\n"},
    {"empty_in_environment", {}, "", true, "", "Wrong password\n"},
    {"prefix_of_the_password", {}, "", true, "secre", "Wrong password\n"},
    {"longer_than_the_password", {}, "", true, "secret!", "Wrong password\n"},
    {"wrong_on_stdin", {"--password-stdin"}, "nope\n", false, "", "Wrong password\n"},
    {"empty_stdin", {"--password-stdin"}, "", false, "", "Wrong password\n"},
    {"too_long_on_stdin", {"--password-stdin"}, std::string(300, 's') + "\n", false, "",
     "The password is too long: a password has at most 255 bytes\n"},
    {"one_byte_too_long_on_stdin", {"--password-stdin"}, std::string(256, 's') + "\r\n", false, "",
     "The password is too long: a password has at most 255 bytes\n"},
    {"too_long_in_environment", {}, "", true, std::string(256, 's'),
     "The password is too long: a password has at most 255 bytes\n"},
    {"none_given_and_no_terminal", {}, "", false, "",
     "This archive is protected by a password: give it with --password-stdin or in FARROWDECK_PASSWORD\n"},
};

// A test with parameters needs a fixture that also derives from WithParamInterface; pack() and
// runStub() come from StubFixture.
class StubWrongPassword : public StubFixture, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(StubWrongPassword, IsRefusedAndNothingIsWritten)
{
    const PasswordCase& row = GetParam();
    const PackedSet set = pack("locked.txt", patternBytes(300'000, 6), "secret", CryptOnly);
    // For rows without an environment value the options stay empty, and runStub() then removes the
    // variable, so the last row really has no password from anywhere.
    ProcessOptions options = row.fromEnvironment ? withPassword(row.environmentValue) : ProcessOptions{};
    options.input = row.input;
    // Taken after packing, so the comparison at the end catches both an output file and a
    // temporary one.
    const auto before = folderEntries(setFolder());
    const ProcessResult result = runStub(set.file0, row.args, options);
    // Passwords that are too long or missing share this exit code with wrong ones; only the
    // message tells them apart.
    EXPECT_EQ(result.exitCode, WrongPassword);
    EXPECT_EQ(result.err, row.message + "Nothing was written.\n");
    EXPECT_EQ(folderEntries(setFolder()), before);
}

INSTANTIATE_TEST_SUITE_P(Passwords, StubWrongPassword, ::testing::ValuesIn(WrongPasswords),
                         [](const auto& info) { return std::string(info.param.label); });

// The longest password there is, on a line ended the way Windows ends lines.
TEST_F(StubFixture, ALongestPasswordIsTakenWithEitherLineEnd)
{
    const std::string password(255, 'p');
    const PackedSet set = pack("long.txt", patternBytes(20'000, 6), password, CryptOnly);
    // The empty end stands for input that stops without any line end. --force is needed because
    // the second and third rounds find the long.txt of the round before.
    for (const std::string end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE("line end of " + std::to_string(end.size()) + " bytes");
        ProcessOptions options;
        options.input = password + end;
        const ProcessResult result = runStub(set.file0, {"--password-stdin", "--force"}, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(setFolder() + "/long.txt"), patternBytes(20'000, 6));
    }
    // One byte more is one byte more, whatever follows it.
    ProcessOptions longer;
    // This makes 256 bytes before the line end. A reader that kept just the first 255 would take
    // it for the right password.
    longer.input = password + "x\r\n";
    EXPECT_EQ(runStub(set.file0, {"--password-stdin", "--check"}, longer).exitCode, WrongPassword);
}

TEST_F(StubFixture, StdinPasswordWinsOverTheEnvironment)
{
    const std::string source = patternBytes(10'000, 8);
    const PackedSet set = pack("both.txt", source, "right", CryptOnly);
    // The two sources disagree on purpose: if the environment won, the run would end as
    // WrongPassword.
    ProcessOptions options = withPassword("wrong");
    options.input = "right\n";
    const ProcessResult result = runStub(set.file0, {"--password-stdin"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/both.txt"), source);
}

// ---- The output -------------------------------------------------------------------

TEST_F(StubFixture, AnExistingFileIsKeptUnlessForced)
{
    const std::string source = patternBytes(250'000, 10);
    const PackedSet set = pack("keep.txt", source, "pw", 200'000);
    const std::string target = setFolder() + "/keep.txt";
    writeFile(target, "the user's own file");

    // The password is right, so the refusal can only come from the file in the way.
    const ProcessResult kept = runStub(set.file0, {}, withPassword("pw"));
    EXPECT_EQ(kept.exitCode, OutputExists);
    EXPECT_EQ(kept.err, target + " exists and was not replaced\nGive --force to replace it.\nNothing was written.\n");
    EXPECT_EQ(readFile(target), "the user's own file");

    const ProcessResult forced = runStub(set.file0, {"--force"}, withPassword("pw"));
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readFile(target), source);
}

TEST_F(StubFixture, ShortFormsOfOutputDirAndForce)
{
    const std::string source = patternBytes(150'000, 13);
    const PackedSet set = pack("short.txt", source, "", 102'400);
    const std::string target = outFolder() + "/short.txt";
    writeFile(target, "the user's own file");
    // No short.txt exists beside the set, so OutputExists also proves that -o was followed to the
    // other folder.
    const ProcessResult kept = runStub(set.file0, {"-o", outFolder()});
    EXPECT_EQ(kept.exitCode, OutputExists);
    EXPECT_EQ(readFile(target), "the user's own file");
    const ProcessResult forced = runStub(set.file0, {"-f", "-o", outFolder()});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(readFile(target), source);
}

TEST_F(StubFixture, ForceReplacesASymlinkNotWhatItPointsTo)
{
    const std::string source = patternBytes(1000, 11);
    const PackedSet set = pack("link.txt", source, "", 102'400);
    const std::string outside = outFolder() + "/elsewhere.txt";
    writeFile(outside, "untouched");
    // If the stub wrote through the link, the new contents would land in elsewhere.txt and the
    // link would remain. The checks below want the link itself gone and its target unchanged.
    fs::create_symlink(outside, setFolder() + "/link.txt");
    const ProcessResult result = runStub(set.file0, {"--force"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::is_symlink(setFolder() + "/link.txt"));
    EXPECT_EQ(readFile(setFolder() + "/link.txt"), source);
    EXPECT_EQ(readFile(outside), "untouched");
}

TEST_F(StubFixture, AFolderInTheWayIsNeverReplaced)
{
    const PackedSet set = pack("dir.txt", "abc", "", 102'400);
    fs::create_directory(setFolder() + "/dir.txt");
    // --force covers files only: a folder gives the same exit code as an unforced clash, with its
    // own message.
    const ProcessResult result = runStub(set.file0, {"--force"});
    EXPECT_EQ(result.exitCode, OutputExists);
    EXPECT_NE(result.err.find("dir.txt exists and is a folder"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_directory(setFolder() + "/dir.txt"));
}

TEST_F(StubFixture, NeverWritesOverAFileOfTheSetItself)
{
    // A source named like the set: its output would be file 0.
    const std::string source = patternBytes(180'000, 12);
    // The base name "setup" makes file 0 setup.exe in the set's folder, the very path the rebuilt
    // file would get. Writing there would destroy the archive while it is being read, so not even
    // --force allows it.
    const PackedSet set = pack("setup.exe", source, "", 102'400);
    const std::string file0Before = readFile(set.file0);
    const ProcessResult result = runStub(set.file0, {"--force"});
    EXPECT_EQ(result.exitCode, OutputExists);
    EXPECT_NE(result.err.find("is a file of the archive itself"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(set.file0), file0Before);

    // In another folder the names no longer clash, and the same set is rebuilt without --force.
    const ProcessResult elsewhere = runStub(set.file0, {"--output-dir", outFolder()});
    ASSERT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
    EXPECT_EQ(readFile(outFolder() + "/setup.exe"), source);
}

TEST_F(StubFixture, ANameTooLongForTheFileSystemIsRefusedBeforeWriting)
{
    // 200 bytes of base name and 100 of extension make a name of 300, over the 255 bytes that
    // Linux file systems commonly allow, though each piece alone is within that.
    const std::string base(200, 'n');
    const std::string extension = "." + std::string(99, 'e');
    const std::string file0 = craft("long.exe", makeHeader(0, base, extension), patternBytes(3'000'000, 16));
    const auto before = folderEntries(setFolder());
    const ProcessResult result = runStub(file0);
    // Counted as an I/O failure and not as damage, since the archive can still be rebuilt under
    // another name. The rfind() from position 0 below can match only at the start, so it tests
    // what the message begins with.
    EXPECT_EQ(result.exitCode, IoFailure);
    // The wording of the system's reason is the C library's (musl's here).
    EXPECT_EQ(result.err.rfind("long.exe: the stored name \"" + base + extension +
                                   "\" is longer than a file name may be here (",
                               0),
              0u)
        << result.err;
    // The two checks leave out the words between them, where the C library's wording may differ.
    EXPECT_NE(result.err.find("name too long); give --name NEWNAME to rebuild the file under a name of your "
                              "choosing\nNothing was written.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(folderEntries(setFolder()), before);
}

// As farrowdeck-cli extract makes it (StubOutputFolderTest.cpp has the rest).
TEST_F(StubFixture, AMissingOutputFolderIsMade)
{
    const PackedSet set = pack("m.txt", "abc", "", 102'400);
    // SetUp() does not create this folder, so the run succeeds only if the stub does.
    const ProcessResult result = runStub(set.file0, {"--output-dir", m_dir.path() + "/nowhere"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(m_dir.path() + "/nowhere/m.txt"), "abc");
}

TEST_F(StubFixture, AnUnwritableOutputFolderGetsNothing)
{
    const PackedSet set = pack("ro.txt", patternBytes(200'000, 13), "pw", 150'000);
    const std::string readOnly = outFolder() + "/read-only";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    std::vector<std::string> args{"--output-dir", readOnly};
    std::string program = set.file0;
    // Mode 0555 is enough to stop an ordinary user. The other user must also be able to pass
    // through the test's folders and read the parts, hence the modes set below.
    if (::geteuid() == 0) {
        // Permissions do not bind root: run the stub as nobody.
        ::chmod(m_dir.path().c_str(), 0755);
        ::chmod(setFolder().c_str(), 0755);
        ::chmod(outFolder().c_str(), 0755);
        for (const auto& part : set.parts)
            ::chmod(part.c_str(), 0644);
        // The stub moves from program to argument: the command becomes setpriv, its options, file
        // 0, then --output-dir and the folder. The ids 65534 are the usual ones of nobody.
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", set.file0});
        program = "/usr/bin/setpriv";
        ASSERT_TRUE(fs::exists(program)) << "util-linux's setpriv is needed to drop root";
    }
    const ProcessOptions options = withPassword("pw");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Calls runProcess() and not runStub(), because the program may be setpriv. The right password
    // is in the environment, so the folder is the only obstacle left.
    const ProcessResult result = runProcess(argv, options);
    EXPECT_EQ(result.exitCode, IoFailure) << result.err;
    EXPECT_EQ(result.err, "Cannot write to " + readOnly + ": Permission denied\nNothing was written.\n");
    EXPECT_TRUE(folderEntries(readOnly).empty());
}

TEST_F(StubFixture, AFailedWriteLeavesNothingBehind)
{
    // A file size limit makes the write fail half way, as a full disk would;
    // the unscrambled set is copied in the kernel, the scrambled one not.
    for (const std::string password : {"pw", ""}) {
        SCOPED_TRACE(password.empty() ? "unscrambled" : "scrambled");
        const std::string name = password.empty() ? "plain.bin" : "full.bin";
        const PackedSet set = pack(name, patternBytes(2'500'000, 14), password, 1'000'000);
        ProcessOptions options = withPassword(password);
        // Lies between the sizes involved: the set's files, at most 1,000,000 bytes each, are
        // below it, while the rebuilt file of 2,500,000 crosses it part of the way through.
        options.fileSizeLimit = 1'500'000;
        const auto before = folderEntries(setFolder());
        const ProcessResult result = runStub(set.file0, {}, options);
        EXPECT_EQ(result.exitCode, IoFailure);
        EXPECT_EQ(result.err, "Cannot write " + setFolder() + "/" + name + ": File too large\nNothing was written.\n");
        // Equal listings mean that the partly written file was removed and the set's own files are
        // still there.
        EXPECT_EQ(folderEntries(setFolder()), before);
    }
}

TEST_F(StubFixture, AFileSizeLimitDoesNotKillTheStub)
{
    // Without the test harness ignoring SIGXFSZ for it, the stub must do so
    // itself, or the limit would kill it with its temporary file left behind.
    const PackedSet set = pack("limit.bin", patternBytes(2'500'000, 15), "", 1'000'000);
    const auto before = folderEntries(setFolder());
    // The shell sees file 0 as $0, the argument after the script, and exec puts the stub in the
    // shell's place, so the exit code is the stub's own. The limit counts blocks: 1000 of them are
    // 512,000 or 1,024,000 bytes depending on the shell, either way less than the 2,500,000 to be
    // written.
    const ProcessResult result =
        runProcess({"/bin/sh", "-c", "trap - XFSZ; ulimit -f 1000; exec \"$0\"", set.file0});
    // A stub killed by the signal could not return this code; it has to see the failed write and
    // end by itself.
    EXPECT_EQ(result.exitCode, IoFailure) << result.err;
    EXPECT_EQ(folderEntries(setFolder()), before);
}

}  // namespace
}  // namespace farrowdeck::test
