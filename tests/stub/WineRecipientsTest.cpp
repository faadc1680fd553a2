// The Windows stub under Wine as the recipient of a set meets it: a stored
// name that Windows cannot hold and --name, a set whose file 0 was signed
// after packing or by the packer (osslsigncode verify is the consumer of
// the signature), passwords longer than a set stores, and the temporary
// file a killed rebuild left. The typed password at a real console is in
// wine_console.sh.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "stub/StubFixture.h"
#include "stub/WineRunner.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Drives the Windows stub under Wine through what a recipient can meet, and checks status, message
// and folder contents together. Each test makes its set with craft() or pack(), changes it where
// needed and starts it through run(); intoOut() sends the output to a folder that has to be empty
// after a refusal. For signatures, openssl makes the key and osslsigncode signs and verifies. For
// leftovers, Holder keeps a file open in a second Wine process while the stub runs. The constants
// are the exit statuses expected of the stub.
constexpr int Usage = 2;
constexpr int WrongPassword = 3;
constexpr int Damaged = 4;
constexpr int Io = 5;

class WineRecipient : public StubFixture {
protected:
    void SetUp() override
    {
        // Has to precede the base SetUp(), which would otherwise run with the system not yet
        // switched to Windows.
        m_system = StubSystem::Windows;
        StubFixture::SetUp();
    }

    ProcessResult run(const std::string& file0, const std::vector<std::string>& args = {},
                      ProcessOptions options = {})
    {
        return runUnderWine(file0, args, std::move(options));
    }

    // For example, intoOut({"--force"}) gives --output-dir, the folder and then --force.
    std::vector<std::string> intoOut(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args{"--output-dir", windowsPath(outFolder())};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // A self-signed code-signing certificate, made by openssl.
    SigningKey makeKey()
    {
        SigningKey key{m_dir.path() + "/cert.pem", m_dir.path() + "/key.pem", ""};
        const ProcessResult made =
            runProcess({FD_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.key, "-out",
                        key.certificate, "-days", "2", "-subj", "/CN=Farrowdeck Test Publisher", "-addext",
                        "extendedKeyUsage=codeSigning"});
        // ASSERT_EQ returns without a value and so cannot stand in a function that returns one. A
        // failure is recorded here and the key is returned all the same, so signing with it then
        // fails as well.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return key;
    }

    // The certificate is self-signed, so it also serves as the authority it is verified against.
    ProcessResult verifySignature(const std::string& path, const SigningKey& key) const
    {
        return runProcess({FD_OSSLSIGNCODE, "verify", "-in", path, "-CAfile", key.certificate});
    }
};

// ---- Names Windows cannot hold ------------------------------------------------------

// Sets packed elsewhere (or by an older packer) with names Windows cannot
// store: the stub says so, checks and shows the set, and rebuilds it under
// a name the recipient gives.
TEST_F(WineRecipient, ANameWindowsCannotHoldIsToldAndRebuiltUnderAnotherName)
{
    const std::vector<std::string> names = {"aux.txt",   "con",       "nul",       "lpt1",
                                            "CON.tar.gz", "a:b",      "what?.txt", "x<y>.txt",
                                            "back\\slash.txt", "trailing.", "trailing "};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::size_t dot = name.rfind('.');
        const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        const std::string file0 = craft("stored.exe", makeHeader(-1, base, extension), "payload of " + name);
        // Messages show a backslash escaped, as every byte that could mislead.
        std::string shown;
        for (const char c : name)
            shown += c == '\\' ? std::string("\\x5c") : std::string(1, c);

        const ProcessResult refused = run(file0, intoOut());
        EXPECT_EQ(refused.exitCode, Io) << refused.err;
        EXPECT_NE(refused.err.find("stored.exe: the stored name \"" + shown +
                                   "\" cannot be used on Windows; give --name NEWNAME to rebuild the file"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.err.find("damaged"), std::string::npos) << refused.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());

        const ProcessResult info = run(file0, {"--info"});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("Name:      " + shown + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.err.find("cannot be used on Windows"), std::string::npos) << info.err;
        // --check refuses what the rebuild refuses, unless --name is given.
        const ProcessResult check = run(file0, {"--check"});
        EXPECT_EQ(check.exitCode, Io) << check.err;
        EXPECT_NE(check.err.find("cannot be used on Windows"), std::string::npos) << check.err;
        const ProcessResult checkNamed = run(file0, {"--check", "--name", "rebuilt.txt"});
        EXPECT_EQ(checkNamed.exitCode, 0) << checkNamed.err;

        const ProcessResult rebuilt = run(file0, intoOut({"--name", "rebuilt.txt"}));
        ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
        EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"rebuilt.txt"});
        EXPECT_EQ(readFile(outFolder() + "/rebuilt.txt"), "payload of " + name);
        fs::remove(outFolder() + "/rebuilt.txt");
    }
}

TEST_F(WineRecipient, NameTakesOnlyANameWindowsCanHold)
{
    // The stored name plain.txt is one Windows can hold, so a refusal can only come from the
    // argument of --name.
    const std::string file0 = craft("plain.exe", makeHeader(-1, "plain", ".txt"), "plain");
    for (const std::string name : {"con", "a\\b.txt", "a/b.txt", "what?.txt", "trailing.", ".."}) {
        SCOPED_TRACE(name);
        const ProcessResult result = run(file0, intoOut({"--name", name}));
        // A bad --name is an error in the command, unlike a bad stored name, which ends with Io.
        EXPECT_EQ(result.exitCode, Usage) << result.err;
        EXPECT_NE(result.err.find("--name takes a name this system can give a file"), std::string::npos)
            << result.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
    }
}

// ---- Signed sets ----------------------------------------------------------------------

// File 0 signed after packing (osslsigncode appends the certificate table
// behind the data and changes the CheckSum and the certificate entry,
// after the checksum file was written) or by the packer: the stub checks
// and rebuilds it, and the signature still verifies. Signed after packing,
// file 0 matches its line with the bytes from before the signing put back:
// a changed byte of its data is damage still; a changed byte of the
// signature is none of the set's content (Windows judges the signature).
TEST_F(WineRecipient, ASignedSetIsCheckedAndRebuilt)
{
    const SigningKey key = makeKey();
    const struct {
        const char* label;
        std::size_t size;
        std::string password;
        std::int64_t splitSize;
        bool byThePacker;
        bool encrypt;
    } rows[] = {
        {"signed after packing, crypt only", 1'000'003, "pw", CryptOnly, false, false},
        {"signed after packing, split", 2'000'001, "", 700'000, false, false},
        {"signed after packing, encrypted, split", 2'000'003, "pw", 700'000, false, true},
        {"signed by the packer, crypt only", 1'000'005, "pw", CryptOnly, true, false},
        {"signed by the packer, split", 2'000'002, "pw", 700'000, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(setFolder());
        fs::create_directories(setFolder());
        const std::string source = patternBytes(row.size, 12);
        m_signing = row.byThePacker ? key : SigningKey{};
        m_encrypt = row.encrypt;
        const PackedSet set = pack("data.bin", source, row.password, row.splitSize);
        const std::string signedAfter = "data.exe was signed after packing; its content matches data.sha256";
        if (!row.byThePacker) {
            const ProcessResult signedFile =
                runProcess({FD_OSSLSIGNCODE, "sign", "-certs", key.certificate, "-key", key.key, "-h", "sha256", "-in",
                            set.file0, "-out", set.file0 + ".signed"});
            ASSERT_EQ(signedFile.exitCode, 0) << signedFile.out << signedFile.err;
            fs::rename(set.file0 + ".signed", set.file0);
        }
        const ProcessResult verified = verifySignature(set.file0, key);
        EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;

        const ProcessResult check = run(set.file0, {"--check"}, withPassword(row.password));
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("Every file matches data.sha256"), std::string::npos) << check.out;
        EXPECT_EQ(check.out.find(signedAfter) != std::string::npos, !row.byThePacker) << check.out;
        const ProcessResult info = run(set.file0, {"--info"});
        EXPECT_EQ(info.out.find(signedAfter) != std::string::npos, !row.byThePacker) << info.out;
        if (!row.password.empty()) {
            // Told as a wrong password, not as a damaged file 0.
            const ProcessResult wrong = run(set.file0, intoOut(), withPassword("pW"));
            EXPECT_EQ(wrong.exitCode, WrongPassword) << wrong.err;
            EXPECT_NE(wrong.err.find("Wrong password"), std::string::npos) << wrong.err;
        }
        const ProcessResult rebuilt = run(set.file0, intoOut(), withPassword(row.password));
        ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
        EXPECT_TRUE(readFile(outFolder() + "/data.bin") == source) << "the signature is no part of the data";
        EXPECT_EQ(rebuilt.err.find(signedAfter) != std::string::npos, !row.byThePacker) << rebuilt.err;
        fs::remove(outFolder() + "/data.bin");
        if (row.byThePacker)
            continue;

        const std::string intact = readFile(set.file0);
        const auto flipped = [&](std::size_t at) {
            std::string bytes = intact;
            bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x20);
            writeFile(set.file0, bytes);
        };
        // The data's last byte, just before the signer's padding.
        const std::int64_t packed =
            row.splitSize == CryptOnly ? set.job.headerSize + set.job.payloadSize : row.splitSize;
        flipped(static_cast<std::size_t>(packed - 1));
        const ProcessResult damaged = run(set.file0, intoOut(), withPassword(row.password));
        EXPECT_EQ(damaged.exitCode, Damaged) << damaged.err;
        EXPECT_NE(damaged.err.find("data.exe is damaged: its checksum does not match data.sha256"), std::string::npos)
            << damaged.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        // A byte inside the certificate table.
        flipped(intact.size() - 100);
        EXPECT_NE(verifySignature(set.file0, key).exitCode, 0) << "the signature no longer verifies";
        const ProcessResult resigned = run(set.file0, {"--check"}, withPassword(row.password));
        EXPECT_EQ(resigned.exitCode, 0) << resigned.err;
        EXPECT_NE(resigned.out.find(signedAfter), std::string::npos) << resigned.out;
    }
}

// ---- Passwords ------------------------------------------------------------------------

TEST_F(WineRecipient, APasswordLongerThan255BytesIsToldTooLong)
{
    const PackedSet set = pack("locked.txt", "locked", "secret", CryptOnly);
    ProcessOptions onStdin;
    // One byte above the limit of 255. The line end does not belong to the password, so the CRLF
    // is not what makes it too long.
    onStdin.input = std::string(256, 's') + "\r\n";
    ProcessOptions longerOnStdin;
    // A line far beyond the limit has to get the same message, and not be cut to a length that
    // fits and then be called wrong.
    longerOnStdin.input = std::string(1000, 's') + "\n";
    const std::vector<std::pair<std::vector<std::string>, ProcessOptions>> attempts = {
        {intoOut({"--password-stdin"}), onStdin},
        {intoOut({"--password-stdin"}), longerOnStdin},
        {intoOut(), withPassword(std::string(256, 's'))},
        {{"--check", "--password-stdin"}, onStdin},
    };
    for (const auto& [args, options] : attempts) {
        const ProcessResult result = run(set.file0, args, options);
        // The status is that of a wrong password; only the message tells the two apart.
        EXPECT_EQ(result.exitCode, WrongPassword) << result.err;
        EXPECT_NE(result.err.find("The password is too long: a password has at most 255 bytes"), std::string::npos)
            << result.err;
        EXPECT_TRUE(folderEntries(outFolder()).empty());
    }
}

// ---- What a killed rebuild left ---------------------------------------------------

// hold_file.exe holding a file open under Wine, as a running rebuild holds
// its temporary file, until this is destroyed.
class Holder {
public:
    // Returns once the helper has reported the file as held, or has ended without doing so. A
    // failure throws nothing and shows only in held(), so a test has to ask for it before relying
    // on the hold.
    explicit Holder(const std::string& path)
    {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            return;
        m_pid = ::fork();
        // In the child the pipes become standard input and output. execv returns only on failure,
        // and _exit then ends the child without running the exit handlers or flushing the buffers
        // it inherited from the test.
        if (m_pid == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::close(input[1]);
            ::close(output[0]);
            // Set after the fork, so the environment of the test process stays as it was.
            for (const auto& [name, value] : wineEnvironment())
                ::setenv(name.c_str(), value.c_str(), 1);
            ::unsetenv("DISPLAY");
            const std::vector<std::string> argv = wineCommand(FD_HOLD_FILE, {windowsPath(path)});
            // execv wants a null-terminated array of pointers. These point into the strings of
            // argv, which therefore has to live until the call.
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        // This write end stays open for as long as the file is to be held; closing it is the
        // signal to let go.
        m_input = input[1];
        char said[8] = {};
        // Blocks until the helper speaks. The parent has closed its own copy of the write end, so
        // a helper that dies early gives end of file, and m_held stays false, instead of a wait
        // without end. Five bytes into a zeroed buffer of eight leave the terminator that the
        // comparison needs.
        m_held = ::read(output[0], said, 5) == 5 && std::string(said) == "held\n";
        ::close(output[0]);
    }
    ~Holder() { release(); }

    bool held() const { return m_held; }
    // The input is closed before the wait, because the helper ends only when its input does; the
    // other order would hang. Both members go back to -1, so a second call does nothing, as when
    // the destructor follows a release made by the test.
    void release()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_held = false;
};

// Leftovers made here under the temporary's name: the next rebuild
// removes the one that provably is its start and no program holds, and
// names the others.
TEST_F(WineRecipient, ALeftoverIsRemovedOnlyWhenNobodyHoldsItAndItIsTheFilesStart)
{
    const std::string source = patternBytes(3'000'000, 14);
    const PackedSet set = pack("big.bin", source, "pw", CryptOnly);
    const std::string start = source.substr(0, 200'000);
    const std::string left = outFolder() + "/.big.bin.11111111.part";
    const std::string held = outFolder() + "/.big.bin.22222222.part";
    const std::string foreign = outFolder() + "/.big.bin.33333333.part";
    // The three files differ in one condition at a time: the first is a true start of big.bin and
    // free, the second has the same bytes but is held, and the third is free but has other
    // content.
    writeFile(left, start);
    writeFile(held, start);
    writeFile(foreign, "not the start of big.bin");
    // Has to come after the file is written, since the helper opens it, and before the first
    // rebuild, which must find it held.
    Holder holder(held);
    ASSERT_TRUE(holder.held());

    const std::string folder = windowsPath(outFolder()) + "\\";
    const ProcessResult first = run(set.file0, intoOut(), withPassword("pw"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("Note: " + folder + ".big.bin.11111111.part, the start of big.bin that an interrupted "
                             "rebuild left, was removed"),
              std::string::npos)
        << first.err;
    for (const char* kept : {".big.bin.22222222.part", ".big.bin.33333333.part"})
        EXPECT_NE(first.err.find("Note: " + folder + kept + " was left by an interrupted rebuild of big.bin"),
                  std::string::npos)
            << kept << "\n" << first.err;
    EXPECT_FALSE(fs::exists(left));
    // The hold is between Wine programs, so the test can still read the file from the Linux side.
    EXPECT_EQ(readFile(held), start);
    EXPECT_TRUE(readFile(outFolder() + "/big.bin") == source);

    // Returns only after the helper has ended, so the second rebuild starts with the file let go.
    holder.release();
    // The first rebuild left a finished big.bin, hence --force.
    const ProcessResult second = run(set.file0, intoOut({"--force"}), withPassword("pw"));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find(".big.bin.22222222.part, the start of big.bin that an interrupted rebuild left, was "
                              "removed"),
              std::string::npos)
        << second.err;
    // The third file survives both runs: nobody holds it, but its content is not the start of
    // big.bin, so it is not the stub's to delete.
    EXPECT_EQ(folderEntries(outFolder()), (std::vector<std::string>{".big.bin.33333333.part", "big.bin"}));
}

}  // namespace
}  // namespace farrowdeck::test
