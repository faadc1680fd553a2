// The Windows stub, run for real under Wine, reads as the Linux stub and
// the command line do (their rows are in ChecksumLinesTest.cpp,
// PasswordReadingTest.cpp and ReaderNoticesTest.cpp): a checksum file with
// CRLF, blank lines and comments; a password line; a damaged stored
// password; the content left unchecked; a killed rebuild's temporary file.

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "format/Keystream.h"
#include "stub/StubFixture.h"
#include "stub/WineRunner.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Packs sets for the Windows stub, alters one thing in them or in the input, runs them under Wine
// and compares exit status, messages and rebuilt bytes. The alteration has to come between pack()
// and run(), as packing writes the checksum file that the later checks are measured against. Some
// tests then delete that file, to show how the same set is judged without it. The two constants
// are the exit statuses expected of the stub.
constexpr int WrongPassword = 3;
constexpr int Damaged = 4;

class WineReaders : public StubFixture {
protected:
    void SetUp() override
    {
        // Chosen before the base SetUp(), so that whatever it prepares from the system already
        // sees Windows.
        m_system = StubSystem::Windows;
        StubFixture::SetUp();
    }

    ProcessResult run(const std::string& file0, std::vector<std::string> args = {}, ProcessOptions options = {})
    {
        return runUnderWine(file0, args, std::move(options));
    }

    // The stub is a Windows program, so the folder is passed in its Windows form; further options
    // follow it.
    std::vector<std::string> intoOut(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args{"--output-dir", windowsPath(outFolder())};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

ProcessOptions onStdin(const std::string& bytes)
{
    ProcessOptions options;
    options.input = bytes;
    return options;
}

// std::getline drops the "\n" and leaves other bytes alone, so "a\nb" with the end "\r\n" becomes
// "a\r\nb\r\n": a last line without an end gets one too. Empty text stays empty.
std::string withLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out += line + end;
    return out;
}

TEST_F(WineReaders, ChecksumFilesAreReadAsSha256sumReadsThem)
{
    struct Row {
        const char* label;
        std::function<std::string(const std::string&)> reshape;
        bool accepted;
    };
    // In the last row one CR goes with the line end and the other stays as part of the file name,
    // so the line names no file of the set.
    const Row rows[] = {
        {"crlf", [](const std::string& text) { return withLineEnds(text, "\r\n"); }, true},
        {"crlf_and_a_trailing_blank_line", [](const std::string& text) { return withLineEnds(text, "\r\n") + "\r\n"; },
         true},
        {"a_comment_and_blank_lines", [](const std::string& text) { return "# list\n\n" + text + "\n"; }, true},
        {"two_crs", [](const std::string& text) { return withLineEnds(text, "\r\r\n"); }, false},
    };
    const std::string source = patternBytes(700'000, 31);
    const PackedSet set = pack("data.bin", source, "pw", 300'000);
    const std::string list = setFolder() + "/data.sha256";
    // Kept as the packer wrote it, so that each row reshapes the original list and not the result
    // of the row before.
    const std::string written = readFile(list);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        writeFile(list, row.reshape(written));
        // The word "sh" after the script fills $0, which makes the set's folder $1. The list also
        // covers the file still to be rebuilt, which is not in this folder; --ignore-missing keeps
        // that from counting as a failure.
        const ProcessResult reference = runProcess(
            {"/bin/sh", "-c", "cd \"$1\" && sha256sum --strict --ignore-missing -c data.sha256", "sh", setFolder()});
        // The real sha256sum has to agree with the row first; if it does not, the test stops
        // before the stub is judged by a wrong expectation.
        ASSERT_EQ(reference.exitCode == 0, row.accepted) << reference.out << reference.err;
        const ProcessResult check = run(set.file0, {"--check"}, withPassword("pw"));
        // An earlier accepted row has left its data.bin in the output folder, hence --force.
        const ProcessResult rebuilt = run(set.file0, intoOut({"--force"}), withPassword("pw"));
        if (row.accepted) {
            EXPECT_EQ(check.exitCode, 0) << check.err;
            EXPECT_NE(check.out.find("Every file matches data.sha256, and so does the file it rebuilds"),
                      std::string::npos)
                << check.out;
            ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
            EXPECT_TRUE(readFile(outFolder() + "/data.bin") == source);
        } else {
            EXPECT_EQ(check.exitCode, Damaged) << check.err;
            EXPECT_EQ(rebuilt.exitCode, Damaged) << rebuilt.err;
            EXPECT_NE(rebuilt.err.find("data.sha256 does not match this set"), std::string::npos) << rebuilt.err;
        }
    }
}

TEST_F(WineReaders, APasswordLineIsReadByTheSameRule)
{
    struct Row {
        const char* label;
        std::string input;
        std::string password;
    };
    // At most one CR goes with the line end: "pass word\r\r\n" is read as "pass word\r", and the
    // set of that row is packed with exactly that password.
    const Row rows[] = {
        {"lf", "pass word\n", "pass word"},
        {"crlf", "pass word\r\n", "pass word"},
        {"lone_cr", "pass word\r", "pass word"},
        {"first_of_several", "pass word\r\nsecond\r\n", "pass word"},
        {"only_one_cr_goes", "pass word\r\r\n", "pass word\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row packs data.bin again under another password, so the set of the row before has
        // to go first.
        fs::remove_all(setFolder());
        fs::create_directories(setFolder());
        const PackedSet set = pack("data.bin", patternBytes(50'000, 32), row.password, CryptOnly);
        const ProcessResult check = run(set.file0, {"--check", "--password-stdin"}, onStdin(row.input));
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("the password is right"), std::string::npos) << check.out;
    }
}

TEST_F(WineReaders, ADamagedStoredPasswordIsADamagedFile0WhereTheChecksumFileShowsIt)
{
    const PackedSet set = pack("data.bin", patternBytes(600'000, 33), "pw", 300'000);
    std::string bytes = readFile(set.file0);
    std::string scrambled = "pw";
    format::scramblePassword(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
    // Behind the stub: the part count, the extension ".bin", the password.
    const std::size_t at = stubBytes().size() + 4 + 1 + 4 + 1;
    // The sum 4 + 1 + 4 + 1 puts the password 10 bytes behind the stub. Should the layout change,
    // this stops the test before some other byte is damaged.
    ASSERT_EQ(bytes.substr(at, 2), scrambled);
    // One flipped bit leaves the size of file 0 as it was, while the right password no longer fits
    // the stored one.
    bytes[at] ^= 0x04;
    writeFile(set.file0, bytes);

    // The password given is the right one each time, by different ways and for both a rebuild and
    // a check, so the failure can only come from file 0.
    for (const auto& [args, options] :
         std::vector<std::pair<std::vector<std::string>, ProcessOptions>>{
             {intoOut(), withPassword("pw")},
             {intoOut({"--password-stdin"}), onStdin("pw\r\n")},
             {{"--check"}, withPassword("pw")}}) {
        const ProcessResult result = run(set.file0, args, options);
        EXPECT_EQ(result.exitCode, Damaged) << result.err;
        EXPECT_NE(result.err.find("data.exe is damaged: its checksum does not match data.sha256"), std::string::npos)
            << result.err;
    }
    // Without the list a damaged stored password cannot be told from a mistyped one, so the same
    // bytes now give the other status.
    fs::remove(setFolder() + "/data.sha256");
    const ProcessResult unknown = run(set.file0, intoOut(), withPassword("pw"));
    EXPECT_EQ(unknown.exitCode, WrongPassword) << unknown.err;
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

TEST_F(WineReaders, ARebuildWithoutAChecksumFileSaysTheContentWasNotChecked)
{
    const PackedSet set = pack("data.bin", patternBytes(700'000, 34), "", 300'000);
    // The last part loses 100 bytes, yet the rebuild is expected to succeed: with the list gone
    // too, the note is what tells the recipient that nothing vouched for the content.
    fs::resize_file(set.parts.back(), fs::file_size(set.parts.back()) - 100);
    fs::remove(setFolder() + "/data.sha256");
    const ProcessResult result = run(set.file0, intoOut());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Content not checked: there is no data.sha256 beside the set\n"), std::string::npos)
        << result.err;

    const ProcessResult info = run(pack("one.bin", "1", "", 102'400).file0, {"--info"});
    EXPECT_NE(info.out.find("Size:      1 byte\n"), std::string::npos) << info.out;
}

// A part or the checksum file that is a link, made by a Windows program,
// is refused and named as a link, as the Linux stub does. Wine before
// reparse points makes no such link (and shows a Unix one as a plain file,
// so the stub cannot tell it): the test then says so and stops.
TEST_F(WineReaders, ALinkAmongTheSetsFilesIsRefused)
{
    const PackedSet set = pack("data.bin", patternBytes(700'000, 36), "pw", 300'000);
    const std::string secret = m_dir.path() + "/id_ed25519";
    for (const std::string victim : {set.parts.back(), setFolder() + "/data.sha256"}) {
        const std::string name = fs::path(victim).filename().string();
        SCOPED_TRACE(name);
        const std::string kept = victim + ".kept";
        fs::rename(victim, kept);
        fs::copy_file(kept, secret, fs::copy_options::overwrite_existing);
        const ProcessResult linked = runUnderWine(FD_HOLD_FILE, {"--link", windowsPath(victim), windowsPath(secret)});
        if (linked.exitCode == 1) {
            fs::remove(victim);
            fs::rename(kept, victim);
            GTEST_SKIP() << "this Wine makes no reparse points, so no link a Windows program sees as one";
        }
        ASSERT_EQ(linked.exitCode, 0) << linked.err;
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"}, intoOut()}) {
            SCOPED_TRACE(args.front());
            const ProcessResult result = run(set.file0, args, withPassword("pw"));
            EXPECT_EQ(result.exitCode, Damaged) << result.err;
            EXPECT_NE(result.err.find(name + " is a link, not a file; a set's files are never read through links"),
                      std::string::npos)
                << result.err;
        }
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        fs::remove(victim);
        fs::rename(kept, victim);
    }
}

// The stub writes its temporary file hidden (Wine keeps the attribute in
// user.DOSATTRIB); killed, it leaves it, and the next run removes it once
// nothing holds it (Wine closes a killed program's handles a moment after
// it) and says so.
TEST_F(WineReaders, AKilledRebuildsTemporaryFileIsHiddenAndRemovedByTheNextRun)
{
    // 48 MiB, in parts of 16 MiB, gives the rebuild enough to write that it can be killed midway.
    const std::string source = patternBytes(48u << 20, 35);
    const PackedSet set = pack("big.bin", source, "pw", 16 << 20);
    // Killed once it wrote to it: Wine creates the file and then stores its
    // attributes, and a kill in between would leave it unmarked.
    const std::string left = killWhenFileAppears(wineCommand(set.file0, intoOut()), wineOptions(withPassword("pw")),
                                                 outFolder(), ".part", true);
    ASSERT_FALSE(left.empty()) << "the rebuild ended before it could be killed";
    EXPECT_EQ(left.rfind(".big.bin.", 0), 0u) << left;
    const std::string path = outFolder() + "/" + left;
    char attributes[16] = {};
    // getxattr adds no terminator, so one byte of the zeroed buffer is held back for it. The text
    // is a hexadecimal number and bit 0x2 is the Windows hidden attribute: "0x22" would count as
    // hidden, "0x20" would not.
    const ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", attributes, sizeof attributes - 1);
    ASSERT_GT(length, 0) << "Wine kept no attributes of " << left;
    EXPECT_NE(std::strtoul(attributes, nullptr, 16) & 0x2, 0u) << "not hidden: " << attributes;

    // A run started while the file is still held would leave it in place, and the removal note
    // expected below would not come.
    ASSERT_TRUE(waitUntilFree(path));
    const ProcessResult next = run(set.file0, intoOut(), withPassword("pw"));
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(next.err.find("Note: " + windowsPath(outFolder()) + "\\" + left +
                            ", the start of big.bin that an interrupted rebuild left, was removed"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"big.bin"});
    EXPECT_TRUE(readFile(outFolder() + "/big.bin") == source);
    // The rebuilt file itself is not hidden.
    char shown[16] = {};
    // A file without the stored attribute passes as well; the bit is looked at only where Wine
    // kept a value.
    if (::getxattr((outFolder() + "/big.bin").c_str(), "user.DOSATTRIB", shown, sizeof shown - 1) > 0) {
        EXPECT_EQ(std::strtoul(shown, nullptr, 16) & 0x2, 0u) << "hidden: " << shown;
    }
}

}  // namespace
}  // namespace farrowdeck::test
