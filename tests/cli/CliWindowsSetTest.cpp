// What the command line does for sets that a publisher hands out for
// Windows and a recipient reads anywhere: which system a set runs on, the
// PE checksum of file 0, signing it (with a certificate made here by
// openssl, checked by osslsigncode verify, the real consumer), a set
// signed after packing, names Windows cannot hold and --name, passwords
// longer than a set stores or that no Windows console can type. Runs
// against farrowdeck-cli and again against farrowdeck-cli.exe under Wine.

#include <cstdlib>
#include <filesystem>

#include "cli/CliFixture.h"
#include "testkit/SetReader.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Packs sets for Windows and Linux and lets outside tools (objdump, sha256sum, osslsigncode) as
// well as the program's own info, verify and extract judge them. Most tests start from
// WindowsSets::pack, which returns the path of file 0; some then sign, rename or rebuild that file
// before reading it back. Where the Windows program must behave differently, a test asks
// testingWindowsCli() and expects another result or skips. The stubs are read from AppFolder,
// which has to end in a slash because the rest of the path is simply appended.
const std::string AppFolder = FARROWDECK_APP_DIR;

// Reads four bytes as a little-endian number, highest byte first: 78 56 34 12 grows from 0x12 over
// 0x1234 to 0x12345678. A position past the end throws, since at() checks it.
std::uint32_t load32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// What `x86_64-w64-mingw32-objdump -p` says the CheckSum field holds.
std::string objdumpChecksum(const std::string& path)
{
    const ProcessResult dump = runProcess({FD_MINGW_OBJDUMP, "-p", path});
    EXPECT_EQ(0, dump.exitCode) << dump.err;
    // "CheckSum" and two tabs are 10 characters, and the 8 hex digits follow. Without the label
    // the result is empty, which can never equal what hex8 returns, so the comparison fails.
    const std::size_t at = dump.out.find("CheckSum\t\t");
    return at == std::string::npos ? "" : dump.out.substr(at + 10, 8);
}

std::string hex8(std::uint32_t value)
{
    char text[16];
    // Lower case and filled with zeros to eight digits, to match objdump's text: 0x1a2b becomes
    // "00001a2b".
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// pack() does not empty the set folder, so a test that packs several times removes it in between;
// otherwise files of an earlier set could stand in for missing ones.
class WindowsSets : public CliFixture {
protected:
    // Packs `bytes` as set/<name> with password "pw" (for Windows unless
    // `extra` says otherwise), with the program under test or, `onLinux`,
    // with the Linux one (Windows cannot open a source named like a device).
    std::string pack(const std::string& name, const std::string& bytes, std::vector<std::string> extra = {},
                     bool onLinux = false)
    {
        const std::string src = source("src/" + name, bytes);
        std::vector<std::string> args{"pack", src, "--output-dir", m_dir.file("set")};
        args.insert(args.end(), extra.begin(), extra.end());
        fs::create_directories(m_dir.file("set"));
        // cli() brings its own program, while runProcess takes the program as the first argument.
        if (onLinux)
            args.insert(args.begin(), FARROWDECK_CLI);
        const ProcessResult packed = onLinux ? runProcess(args, withPassword("pw")) : cli(args, withPassword("pw"));
        EXPECT_EQ(0, packed.exitCode) << packed.err;
        m_packOutput = packed;
        // stem() drops the last extension alone: data.bin gives data.exe, and a.tar.gz would give
        // a.tar.exe. Sets for Linux get .exe here as well.
        return m_dir.file("set/" + fs::path(name).stem().string() + ".exe");
    }

    // A self-signed code-signing certificate and its key, made by openssl.
    void makeCertificate()
    {
        // -nodes leaves the key without a password, so that signing can run unattended. The
        // function returns nothing because ASSERT_EQ can only be used in a void function.
        const ProcessResult made =
            runProcess({FD_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath(), "-out",
                        certificatePath(), "-days", "2", "-subj", "/CN=Farrowdeck Test Publisher", "-addext",
                        "extendedKeyUsage=codeSigning"});
        ASSERT_EQ(0, made.exitCode) << made.err;
    }
    std::string certificatePath() const { return m_dir.file("cert.pem"); }
    std::string keyPath() const { return m_dir.file("key.pem"); }

    // osslsigncode verify on `path`, trusting the test's certificate.
    ProcessResult verifySignature(const std::string& path) const
    {
        // A self-signed certificate is its own root, so naming it as the CA file is what lets the
        // chain be verified.
        return runProcess({FD_OSSLSIGNCODE, "verify", "-in", path, "-CAfile", certificatePath()});
    }

    // Signs `path` in place with osslsigncode, as a publisher would after
    // packing.
    void signAfterPacking(const std::string& path)
    {
        // The signer writes to a second file; the rename then puts the signed one where the set
        // expects file 0.
        const std::string out = path + ".signed";
        const ProcessResult signedFile = runProcess({FD_OSSLSIGNCODE, "sign", "-certs", certificatePath(), "-key",
                                                     keyPath(), "-h", "sha256", "-in", path, "-out", out});
        ASSERT_EQ(0, signedFile.exitCode) << signedFile.out << signedFile.err;
        fs::rename(out, path);
    }

    // Result of the latest pack() call, kept for tests that check what the program printed, as
    // pack() itself returns just the path.
    ProcessResult m_packOutput;
};

// ---- Which system --------------------------------------------------------------------

TEST_F(WindowsSets, InfoAndVerifySayWhichSystemTheSetRunsOn)
{
    const struct {
        const char* system;
        const char* said;
    } rows[] = {{"windows", "Windows (x86-64)"}, {"linux", "Linux (x86-64)"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        // Both rows produce report.exe, so the first set has to go before the second is packed.
        fs::remove_all(m_dir.file("set"));
        const std::string set = pack("report.pdf", patternBytes(50'000, 3), {"--crypt-only", "--for", row.system});
        // Run without a password: the system must be told from what can be read in the open.
        const ProcessResult info = cli({"info", set});
        EXPECT_EQ(0, info.exitCode) << info.err;
        EXPECT_NE(std::string::npos, info.out.find(std::string("Runs on:   ") + row.said + "\n")) << info.out;
        const ProcessResult verify = cli({"verify", set}, withPassword("pw"));
        EXPECT_EQ(0, verify.exitCode) << verify.err;
        EXPECT_NE(std::string::npos, verify.out.find(std::string(", runs on ") + row.said)) << verify.out;
    }
}

// ---- File 0 as a PE image ------------------------------------------------------------------

// The checksum field covers the whole of file 0, data included, whatever
// the split; objdump reads the field, and the sum is worked out here anew.
TEST_F(WindowsSets, FileZeroCarriesItsOwnImageChecksum)
{
    const std::string stub = readFile(AppFolder + "stubW/stub.exe");
    // In the third row the part size is worked out from the stub: 200'000 bytes remain for header
    // and data, so 700'000 bytes fill file 0 and go on into further files. In the last row 1'000
    // bytes leave nothing for a second file.
    const struct {
        const char* label;
        std::size_t size;
        std::vector<std::string> args;
    } rows[] = {
        {"crypt only, odd length", 300'001, {"--crypt-only"}},
        {"crypt only, empty source", 0, {"--crypt-only"}},
        {"split: file 0 full", 700'000, {"--split", std::to_string(stub.size() + 200'000)}},
        {"split: everything in file 0", 1'000, {"--split", "1M", "--no-password"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(m_dir.file("set"));
        const std::string set = pack("data.bin", patternBytes(row.size, 9), row.args);
        const std::string file0 = readFile(set);
        // The number at 0x3c is the offset of the PE signature. The signature (4 bytes) and the
        // file header (20) make 24, and CheckSum lies 64 bytes into the optional header: with the
        // signature at 128 the field is at 216. Equal values would mean the stub's field was
        // copied unchanged.
        EXPECT_NE(load32(stub, load32(stub, 0x3c) + 24 + 64), load32(file0, load32(file0, 0x3c) + 24 + 64))
            << "the stub's own checksum was kept";
        EXPECT_EQ(hex8(imageChecksum(file0)), objdumpChecksum(set));
        // The folder is passed as $1 rather than pasted into the script; the "sh" before it fills
        // $0. The cd is needed because data.sha256 names files without a folder. --ignore-missing
        // passes over the line of the packed source, which does not lie in the set folder.
        const ProcessResult sums = runProcess(
            {"/bin/sh", "-c", "cd \"$1\" && sha256sum -c --ignore-missing data.sha256", "sh", m_dir.file("set")});
        EXPECT_EQ(0, sums.exitCode) << sums.out << sums.err;
        // Asked for by name, since --ignore-missing would also pass over a data.exe that is not
        // there.
        EXPECT_NE(std::string::npos, sums.out.find("data.exe: OK")) << sums.out;
    }
}

// ---- Signing --------------------------------------------------------------------------------

// The signer is another's program, and so is whatever it starts: the
// set's password, given in FARROWDECK_PASSWORD, is not in its environment.
// A stand-in on PATH records the environment it got, then hands on to
// the real osslsigncode, so the pack runs to its end.
TEST_F(WindowsSets, TheSignerDoesNotGetThePasswordInItsEnvironment)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Windows has no osslsigncode here; the Windows side is built, not run";
    makeCertificate();
    const std::string bin = m_dir.file("bin");
    const std::string record = m_dir.file("signer-environment");
    fs::create_directories(bin);
    writeFile(bin + "/osslsigncode", "#!/bin/sh\n"
                                     "env > \"$SIGNER_RECORD\"\n"
                                     "exec '" FD_OSSLSIGNCODE "' \"$@\"\n");
    fs::permissions(bin + "/osslsigncode", fs::perms(0755));
    const std::string src = source("src/data.bin", patternBytes(200'000, 9));
    fs::create_directories(m_dir.file("set"));
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--crypt-only"}, std::vector<std::string>{"--split", "100K", "--encrypt"}}) {
        SCOPED_TRACE(mode.front());
        fs::remove_all(m_dir.file("set"));
        fs::create_directories(m_dir.file("set"));
        fs::remove(record);
        std::vector<std::string> args{"pack", src, "-o", m_dir.file("set"), "--sign", certificatePath(), keyPath()};
        args.insert(args.end(), mode.begin(), mode.end());
        ProcessOptions options = withPassword("the set's secret");
        options.environment["PATH"] = bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        options.environment["SIGNER_RECORD"] = record;
        const ProcessResult packed = cli(args, options);
        ASSERT_EQ(0, packed.exitCode) << packed.err;
        // The stand-in ran: its record is there, with the environment it
        // was handed (the variable that told it where to write included).
        ASSERT_TRUE(fs::exists(record)) << "the stand-in signer never ran";
        const std::string environment = readFile(record);
        EXPECT_NE(std::string::npos, environment.find("SIGNER_RECORD=" + record)) << environment;
        EXPECT_EQ(std::string::npos, environment.find("FARROWDECK_PASSWORD")) << environment;
        EXPECT_EQ(std::string::npos, environment.find("the set's secret")) << environment;
        EXPECT_EQ(0, verifySignature(m_dir.file("set/data.exe")).exitCode);
    }
}

TEST_F(WindowsSets, PackSignsFileZeroAndTheChecksumFileCoversTheSignedBytes)
{
    makeCertificate();
    const std::string bytes = patternBytes(1'500'001, 4);
    // --sign takes two values, the certificate first and then the key.
    const std::vector<std::string> sign{"--sign", certificatePath(), keyPath()};
    if (testingWindowsCli()) {
        // Windows has no osslsigncode here: the pack says so and writes
        // nothing.
        const std::string src = source("src/data.bin", bytes);
        // Done by hand here because pack() expects the program to succeed.
        fs::create_directories(m_dir.file("set"));
        const ProcessResult refused =
            cli({"pack", src, "--crypt-only", "--sign", certificatePath(), keyPath(), "--output-dir", m_dir.file("set")},
                withPassword("pw"));
        EXPECT_EQ(1, refused.exitCode);
        EXPECT_NE(std::string::npos, refused.err.find("osslsigncode is not installed")) << refused.err;
        EXPECT_TRUE(folderEntries(m_dir.file("set")).empty());
        return;
    }
    const struct {
        const char* label;
        std::vector<std::string> args;
    } rows[] = {
        {"crypt only", {"--crypt-only"}},
        {"split", {"--split", "600K"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(m_dir.file("set"));
        std::vector<std::string> args = row.args;
        args.insert(args.end(), sign.begin(), sign.end());
        const std::string set = pack("data.bin", bytes, args);
        // The packer's own claim comes first; osslsigncode then has to confirm it independently.
        EXPECT_NE(std::string::npos, m_packOutput.out.find(", signed, runs on Windows")) << m_packOutput.out;

        const ProcessResult verified = verifySignature(set);
        EXPECT_EQ(0, verified.exitCode) << verified.out << verified.err;
        EXPECT_NE(std::string::npos, verified.out.find("Signature verification: ok")) << verified.out;
        const ProcessResult sums = runProcess(
            {"/bin/sh", "-c", "cd \"$1\" && sha256sum -c --ignore-missing data.sha256", "sh", m_dir.file("set")});
        EXPECT_EQ(0, sums.exitCode) << sums.out << sums.err;
        EXPECT_NE(std::string::npos, sums.out.find("data.exe: OK")) << sums.out;
        // Signing adds a certificate table to the file, so the sum is worked out from the signed
        // bytes, read anew from disk.
        EXPECT_EQ(hex8(imageChecksum(readFile(set))), objdumpChecksum(set));

        const ProcessResult info = cli({"info", set});
        EXPECT_NE(std::string::npos, info.out.find("Signed:    yes")) << info.out;
        const ProcessResult verify = cli({"verify", set}, withPassword("pw"));
        EXPECT_EQ(0, verify.exitCode) << verify.err;
        EXPECT_NE(std::string::npos, verify.out.find("Content matches data.sha256, the packed file's line included"))
            << verify.out;
        // A wrong password is told as one: file 0, signature and all,
        // matches its line.
        const ProcessResult wrong = cli({"verify", set}, withPassword("pW"));
        // 3 stands for a wrong password. A reader that took the signature for damage would answer
        // 4 instead.
        EXPECT_EQ(3, wrong.exitCode) << wrong.err;
        EXPECT_NE(std::string::npos, wrong.err.find("wrong password")) << wrong.err;
        fs::create_directories(m_dir.file("out"));
        const ProcessResult extracted = cli({"extract", set, "-o", m_dir.file("out")}, withPassword("pw"));
        ASSERT_EQ(0, extracted.exitCode) << extracted.err;
        // Compared with == inside EXPECT_TRUE so that a failure does not print one and a half
        // million bytes.
        EXPECT_TRUE(readFile(m_dir.file("out/data.bin")) == bytes);
        fs::remove_all(m_dir.file("out"));
    }

    // A key that a password protects: unlocked from a file, never from the
    // command line.
    writeFile(m_dir.file("key-password.txt"), "unlock me\n");
    // Without -nodes the key is encrypted. openssl takes the first line of the file as the
    // password, so the line feed is not part of it, and --sign-password-file below has to read the
    // same file the same way.
    const ProcessResult locked = runProcess(
        {FD_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-keyout", m_dir.file("locked.pem"), "-out",
         m_dir.file("locked-cert.pem"), "-days", "2", "-subj", "/CN=Farrowdeck Test Publisher", "-addext",
         "extendedKeyUsage=codeSigning", "-passout", "file:" + m_dir.file("key-password.txt")});
    ASSERT_EQ(0, locked.exitCode) << locked.err;
    const std::string src = source("src/locked.bin", bytes);
    for (const bool unlocked : {false, true}) {
        SCOPED_TRACE(unlocked ? "with the key's password" : "without it");
        fs::remove_all(m_dir.file("set"));
        fs::create_directories(m_dir.file("set"));
        std::vector<std::string> args{"pack", src, "--crypt-only", "-o", m_dir.file("set"), "--sign",
                                      m_dir.file("locked-cert.pem"), m_dir.file("locked.pem")};
        if (unlocked)
            args.insert(args.end(), {"--sign-password-file", m_dir.file("key-password.txt")});
        const ProcessResult packed = cli(args, withPassword("pw"));
        if (!unlocked) {
            // 5 says that osslsigncode ran and failed; 1 is kept for the case where it is not
            // installed.
            EXPECT_EQ(5, packed.exitCode) << packed.err;
            EXPECT_NE(std::string::npos, packed.err.find("osslsigncode failed")) << packed.err;
            EXPECT_TRUE(folderEntries(m_dir.file("set")).empty());
            continue;
        }
        ASSERT_EQ(0, packed.exitCode) << packed.err;
        // verifySignature() trusts the other certificate, so this one is named as the CA file
        // directly.
        const ProcessResult verified =
            runProcess({FD_OSSLSIGNCODE, "verify", "-in", m_dir.file("set/locked.exe"), "-CAfile",
                        m_dir.file("locked-cert.pem")});
        EXPECT_EQ(0, verified.exitCode) << verified.out << verified.err;
    }
}

TEST_F(WindowsSets, SigningThatCannotBeDoneWritesNothing)
{
    makeCertificate();
    const std::string src = source("src/data.bin", patternBytes(10'000, 2));
    fs::create_directories(m_dir.file("set"));
    writeFile(m_dir.file("not-a-key.pem"), "not a key\n");
    // Options belong to the row because one row changes PATH. The exit codes differ by cause: 2
    // for a command line that makes no sense, 1 for a missing key or signer, 5 when osslsigncode
    // itself fails.
    struct Row {
        const char* label;
        std::vector<std::string> args;
        ProcessOptions options;
        int exitCode;
        const char* message;
    };
    std::vector<Row> rows = {
        {"for Linux", {"--for", "linux", "--sign", certificatePath(), keyPath()}, {}, 2, "--sign signs a set for Windows"},
        {"a missing key", {"--sign", certificatePath(), m_dir.file("nothing.pem")}, {}, 1, "File not found"},
        {"one value", {"--sign", certificatePath()}, {}, 2, "--sign needs two values"},
    };
    // Both rows depend on whether osslsigncode can be found, which is never the case for the
    // Windows program here.
    if (!testingWindowsCli()) {
        rows.push_back({"a key that is none", {"--sign", certificatePath(), m_dir.file("not-a-key.pem")}, {}, 5,
                        "osslsigncode failed"});
        ProcessOptions withoutSigner;
        // This folder is never created, so a search along PATH finds no signer.
        withoutSigner.environment["PATH"] = m_dir.file("empty-path");
        rows.push_back({"osslsigncode not installed", {"--sign", certificatePath(), keyPath()}, withoutSigner, 1,
                        "osslsigncode is not installed"});
    }
    for (Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> args{"pack", src, "--crypt-only", "--output-dir", m_dir.file("set")};
        // The row's arguments go last: in the "one value" row nothing may follow the certificate,
        // or it could be taken for the key.
        args.insert(args.end(), row.args.begin(), row.args.end());
        // Added to the row's own options, as withPassword("pw") would build new ones without the
        // changed PATH.
        row.options.environment["FARROWDECK_PASSWORD"] = "pw";
        const ProcessResult result = cli(args, row.options);
        EXPECT_EQ(row.exitCode, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(row.message)) << result.err;
        // The folder is shared by the rows and not emptied in between, so it has to be empty after
        // each refusal.
        EXPECT_TRUE(folderEntries(m_dir.file("set")).empty());
    }
}

// A publisher who signs file 0 after packing, with its checksum file
// written before: every reader sets the signature apart from the data, and
// takes file 0 as its line says once the two header fields the signing
// changed (the CheckSum and the certificate entry) are put back. A changed
// byte of the data is damage still; one of the signature is none of the
// set's content (osslsigncode verify, as Windows would, refuses it).
TEST_F(WindowsSets, ASetSignedAfterPackingIsReadBack)
{
    makeCertificate();
    // File 0 is the stub, a 17-byte header ("data", ".bin", "pw") and the
    // data; these sizes leave it 5 bytes past a multiple of 8, so that the
    // signer pads it with 3 zeros before the certificate table.
    const auto stub = static_cast<std::int64_t>(fs::file_size(AppFolder + "stubW/stub.exe"));
    const std::size_t padded = 1'000'000 + static_cast<std::size_t>(((5 - (stub + 17 + 1'000'000)) % 8 + 8) % 8);
    const struct {
        const char* label;
        std::size_t size;
        bool endsInZeros;  // the data's own last bytes look like padding
        std::vector<std::string> args;
    } rows[] = {
        {"crypt only", padded, false, {"--crypt-only"}},
        {"crypt only, the data ending in zeros", padded, true, {"--crypt-only"}},
        {"split", 2'000'000, false, {"--split", "700K"}},
        {"encrypted, split", 2'000'000, false, {"--split", "700K", "--encrypt"}},
    };
    const std::string signedAfter = "data.exe was signed after packing; its content matches data.sha256";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(m_dir.file("set"));
        std::string bytes = patternBytes(row.size, 6);
        if (row.endsInZeros)
            bytes.replace(bytes.size() - 16, 16, std::string(16, '\0'));
        const std::string set = pack("data.bin", bytes, row.args);
        const std::int64_t packed = static_cast<std::int64_t>(fs::file_size(set));
        signAfterPacking(set);
        ASSERT_EQ(0, verifySignature(set).exitCode);

        const ProcessResult info = cli({"info", set});
        EXPECT_EQ(0, info.exitCode) << info.err;
        EXPECT_NE(std::string::npos, info.out.find("Signed:    yes")) << info.out;
        EXPECT_NE(std::string::npos, info.out.find("Note:      " + signedAfter)) << info.out;
        const ProcessResult verify = cli({"verify", set}, withPassword("pw"));
        EXPECT_EQ(0, verify.exitCode) << verify.err;
        EXPECT_NE(std::string::npos, verify.out.find("Note: " + signedAfter)) << verify.out;
        // Told as a wrong password, not as a damaged file 0.
        const ProcessResult wrong = cli({"verify", set}, withPassword("pW"));
        EXPECT_EQ(3, wrong.exitCode) << wrong.err;
        fs::remove_all(m_dir.file("out"));
        fs::create_directories(m_dir.file("out"));
        const ProcessResult extracted = cli({"extract", set, "-o", m_dir.file("out")}, withPassword("pw"));
        ASSERT_EQ(0, extracted.exitCode) << extracted.err;
        EXPECT_TRUE(readFile(m_dir.file("out/data.bin")) == bytes) << "the padding is no part of the data";
        EXPECT_NE(std::string::npos, extracted.err.find("note: " + signedAfter)) << extracted.err;
        const ProcessResult piped = cli({"extract", set, "--stdout"}, withPassword("pw"));
        EXPECT_EQ(0, piped.exitCode) << piped.err;
        EXPECT_TRUE(piped.out == bytes);
        EXPECT_NE(std::string::npos, piped.err.find("note: " + signedAfter)) << piped.err;

        const std::string intact = readFile(set);
        const struct {
            const char* label;
            std::size_t at;
            bool damaged;
        } changes[] = {
            {"the data's last byte", static_cast<std::size_t>(packed - 1), true},
            {"a byte of the certificate table", intact.size() - 100, false},
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.label);
            std::string changed = intact;
            changed.at(change.at) = static_cast<char>(changed.at(change.at) ^ 0x01);
            writeFile(set, changed);
            const ProcessResult checked = cli({"verify", set}, withPassword("pw"));
            if (change.damaged) {
                EXPECT_EQ(4, checked.exitCode) << checked.err;
                EXPECT_NE(std::string::npos,
                          checked.err.find("data.exe is damaged: its checksum does not match data.sha256"))
                    << checked.err;
                fs::remove_all(m_dir.file("out"));
                fs::create_directories(m_dir.file("out"));
                const ProcessResult refused = cli({"extract", set, "-o", m_dir.file("out")}, withPassword("pw"));
                EXPECT_EQ(4, refused.exitCode) << refused.err;
                EXPECT_TRUE(folderEntries(m_dir.file("out")).empty());
            } else {
                EXPECT_NE(0, verifySignature(set).exitCode) << "the signature was not changed";
                EXPECT_EQ(0, checked.exitCode) << checked.err;
                EXPECT_NE(std::string::npos, checked.out.find(signedAfter)) << checked.out;
            }
        }
        writeFile(set, intact);

        // Without its checksum file the set is read as well; nothing is
        // said of its content.
        fs::remove(m_dir.file("set/data.sha256"));
        const ProcessResult unchecked = cli({"verify", set}, withPassword("pw"));
        EXPECT_EQ(0, unchecked.exitCode) << unchecked.err;
        EXPECT_EQ(std::string::npos, unchecked.out.find("signed after packing")) << unchecked.out;
    }
}

// ---- Names Windows cannot hold ---------------------------------------------------------

// Packing for Windows refuses a name that Windows could not even store
// the set under, with the way out; for Linux the same name packs.
TEST_F(WindowsSets, PackingForWindowsRefusesNamesWindowsCannotHold)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "no Windows program is ever handed a file of such a name";
    // Three kinds of name: devices, which stay devices with one or more extensions and in any
    // letter case; characters Windows does not allow; and a dot or space at the end, which Windows
    // drops.
    const std::vector<std::string> names = {"aux.txt",   "con",      "nul",             "lpt1",      "CON.tar.gz",
                                            "a:b",       "what?.txt", "x<y>.txt",       "trailing.", "trailing ",
                                            "back\\slash.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::remove_all(m_dir.file("set"));
        fs::create_directories(m_dir.file("set"));
        const std::string src = source("src/" + name, "contents");
        // The program prints a backslash as \x5c and the other characters here as they are, so
        // back\slash.txt is looked for as back\x5cslash.txt.
        std::string shown;
        for (const char c : name)
            shown += c == '\\' ? std::string("\\x5c") : std::string(1, c);
        const ProcessResult refused = cli({"pack", src, "--crypt-only", "-o", m_dir.file("set")}, withPassword("pw"));
        EXPECT_EQ(1, refused.exitCode) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find("Cannot pack \"" + shown + "\" for Windows: Windows cannot hold "
                                                      "that name"))
            << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find("(rename the file, or pack it for Linux)")) << refused.err;
        EXPECT_TRUE(folderEntries(m_dir.file("set")).empty());
        // The same source and folder with another target system: success shows that the system
        // decided, and not the name alone.
        const ProcessResult forLinux =
            cli({"pack", src, "--crypt-only", "--for", "linux", "-o", m_dir.file("set")}, withPassword("pw"));
        EXPECT_EQ(0, forLinux.exitCode) << forLinux.err;
    }
}

// A set for Linux may carry a name that Windows cannot hold. The Linux
// program writes it; the Windows program says what is true and rebuilds
// it under a name given with --name.
TEST_F(WindowsSets, ANameWindowsCannotHoldIsRebuiltUnderAnotherName)
{
    // aux.exe cannot be opened on Windows either: the recipient saved it
    // under another name.
    const std::string packed = pack("aux.txt", "contents", {"--crypt-only", "--for", "linux", "--no-manifest"}, true);
    const std::string set = m_dir.file("set/received.exe");
    fs::rename(packed, set);
    fs::create_directories(m_dir.file("out"));
    const ProcessResult extracted = cli({"extract", set, "-o", m_dir.file("out")}, withPassword("pw"));
    if (testingWindowsCli()) {
        EXPECT_EQ(5, extracted.exitCode);
        EXPECT_NE(std::string::npos, extracted.err.find("the stored name \"aux.txt\" cannot be used on Windows; give "
                                                        "--name NEWNAME"))
            << extracted.err;
        EXPECT_EQ(std::string::npos, extracted.err.find("damaged")) << extracted.err;
        EXPECT_TRUE(folderEntries(m_dir.file("out")).empty());
        // verify refuses what extract refuses, with its status; with the
        // name extract would be given, the set is good.
        const ProcessResult verify = cli({"verify", set}, withPassword("pw"));
        EXPECT_EQ(5, verify.exitCode) << verify.err;
        EXPECT_NE(std::string::npos, verify.err.find("received.exe: the stored name \"aux.txt\" cannot be used"))
            << verify.err;
        const ProcessResult named = cli({"verify", set, "--name", "auxiliary.txt"}, withPassword("pw"));
        EXPECT_EQ(0, named.exitCode) << named.err;
    } else {
        ASSERT_EQ(0, extracted.exitCode) << extracted.err;
        EXPECT_EQ("contents", readFile(m_dir.file("out/aux.txt")));
        fs::remove(m_dir.file("out/aux.txt"));
    }
    // To standard output the name does not matter; a name for it makes no
    // sense.
    const ProcessResult piped = cli({"extract", set, "--stdout"}, withPassword("pw"));
    EXPECT_EQ(0, piped.exitCode) << piped.err;
    EXPECT_EQ("contents", piped.out);
    const ProcessResult both = cli({"extract", set, "--stdout", "--name", "x.txt"}, withPassword("pw"));
    EXPECT_EQ(2, both.exitCode) << both.err;
    EXPECT_NE(std::string::npos, both.err.find("give either --stdout or --name")) << both.err;
    const ProcessResult renamed =
        cli({"extract", set, "-o", m_dir.file("out"), "--name", "auxiliary.txt"}, withPassword("pw"));
    ASSERT_EQ(0, renamed.exitCode) << renamed.err;
    EXPECT_EQ(folderEntries(m_dir.file("out")), std::vector<std::string>{"auxiliary.txt"});
    EXPECT_EQ("contents", readFile(m_dir.file("out/auxiliary.txt")));
}

// The same name in a set for Windows (one an older packer wrote): on
// Linux, info and verify warn that its own program will refuse it.
TEST_F(WindowsSets, InfoWarnsOfANameTheSetsOwnSystemCannotHold)
{
    // Packed for Linux because packing for Windows refuses such a name.
    const std::string packed = pack("con.log", "console", {"--crypt-only", "--for", "linux", "--no-manifest"}, true);
    const std::string linuxStub = readFile(AppFolder + "stubL/stub");
    const std::string set = m_dir.file("set/received.exe");
    // Exchanges the stub: what follows the Linux stub, header and data, is put behind the Windows
    // stub. This relies on the packed file starting with a stub of exactly the length of
    // stubL/stub; if that is 900 bytes and the set 950, the last 50 are carried over.
    writeFile(set, readFile(AppFolder + "stubW/stub.exe") + readFile(packed).substr(linuxStub.size()));
    const ProcessResult info = cli({"info", set});
    // A warning alone: info still succeeds.
    EXPECT_EQ(0, info.exitCode) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("Note:      ")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("\"con.log\" cannot be used on Windows")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("--name NEWNAME")) << info.out;
}

TEST_F(WindowsSets, NameTakesOnlyAPlainFileName)
{
    const std::string set = pack("plain.txt", "plain", {"--crypt-only", "--no-manifest"});
    // A path, the parent folder and a control byte are refused on both systems.
    std::vector<std::string> refused{"a/b.txt", "..", "tab\there"};
    // Names that Linux can store and Windows cannot; "a\\b.txt" is a plain name on the one and a
    // path on the other.
    if (testingWindowsCli())
        refused.insert(refused.end(), {"con", "what?.txt", "a\\b.txt", "trailing."});
    fs::create_directories(m_dir.file("out"));
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const ProcessResult result = cli({"extract", set, "-o", m_dir.file("out"), "--name", name}, withPassword("pw"));
        // The value is at fault and not the set, so the status is 2, and nothing may have been
        // written.
        EXPECT_EQ(2, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find("--name takes a name this system can give a file")) << result.err;
        EXPECT_TRUE(folderEntries(m_dir.file("out")).empty());
    }
}

// ---- Passwords ------------------------------------------------------------------------------

// 128 times "ä" is 256 bytes: longer than a set stores, though 128
// characters.
TEST_F(WindowsSets, APasswordLongerThan255BytesIsRefusedAsTooLong)
{
    std::string umlauts;
    for (int i = 0; i < 128; ++i)
        umlauts += "\xc3\xa4";
    // The line feed ends the password and does not count: the file has 257 bytes, the message
    // speaks of 256.
    writeFile(m_dir.file("long.txt"), umlauts + "\n");
    const std::string src = source("src/data.bin", "data");
    // Packs into the source's own folder, since the set folder does not exist until pack() is
    // called below.
    const ProcessResult packed =
        cli({"pack", src, "--crypt-only", "--password-file", m_dir.file("long.txt"), "-o", m_dir.file("src")});
    EXPECT_EQ(1, packed.exitCode);
    EXPECT_NE(std::string::npos, packed.err.find("The password is too long: a password has at most 255 bytes (this "
                                                 "one has 256)"))
        << packed.err;
    EXPECT_FALSE(fs::exists(m_dir.file("src/data.exe")));

    // A sound set with a short password, so that the long one is the sole reason for the refusals
    // below.
    const std::string set = pack("data.bin", "data", {"--crypt-only"});
    fs::create_directories(m_dir.file("out"));
    const std::vector<std::vector<std::string>> commands = {
        {"verify", set, "--password-file", m_dir.file("long.txt")},
        {"extract", set, "--password-file", m_dir.file("long.txt"), "-o", m_dir.file("out")},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        const ProcessResult refused = cli(command);
        // 3 where pack gave 1: no set can have such a password, so for a reader it is a wrong one.
        EXPECT_EQ(3, refused.exitCode);
        EXPECT_NE(std::string::npos, refused.err.find("The password is too long")) << refused.err;
        EXPECT_TRUE(folderEntries(m_dir.file("out")).empty());
    }
}

TEST_F(WindowsSets, APasswordThatIsNoUtf8IsPackedWithAWarning)
{
    // 0xe9 is "é" in Latin-1. In UTF-8 it would open a sequence of three bytes, which a line end
    // cannot continue; c3 a9 in the second file is the valid form.
    writeFile(m_dir.file("latin1.txt"), "caf\xe9\n");
    writeFile(m_dir.file("utf8.txt"), "caf\xc3\xa9\n");
    const struct {
        const char* file;
        bool warned;
    } rows[] = {{"latin1.txt", true}, {"utf8.txt", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        fs::remove_all(m_dir.file("set"));
        fs::create_directories(m_dir.file("set"));
        const std::string src = source("src/data.bin", "data");
        const ProcessResult packed = cli(
            {"pack", src, "--crypt-only", "--password-file", m_dir.file(row.file), "-o", m_dir.file("set")});
        EXPECT_EQ(0, packed.exitCode) << packed.err;
        // Compares two truth values, so a warning for the UTF-8 file fails the test just as a
        // missing one for the Latin-1 file does.
        EXPECT_EQ(row.warned, packed.err.find("warning: the password is no UTF-8 text, so it cannot be typed on "
                                              "Windows") != std::string::npos)
            << packed.err;
        // The same bytes must open the set again, so the password that drew the warning has to be
        // used as it was read.
        const ProcessResult verify =
            cli({"verify", m_dir.file("set/data.exe"), "--password-file", m_dir.file(row.file)});
        EXPECT_EQ(0, verify.exitCode) << verify.err;
    }
}

}  // namespace
}  // namespace farrowdeck::test
