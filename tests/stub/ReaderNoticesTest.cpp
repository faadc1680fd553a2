// What the readers tell besides success and failure: that the content went
// unchecked for want of a checksum file, a temporary file that a killed
// rebuild left, counts in the singular, and each error said once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int Damaged = 4;
constexpr int IoFailure = 5;
const std::string NotChecked = "Content not checked: there is no data.sha256 beside the set";

// ---- Content not checked --------------------------------------------------------

struct Rebuild {
    const char* label;
    bool stub;                      // the stub, else farrowdeck-cli extract
    std::vector<std::string> more;  // arguments after -o DIR
    bool tells;                     // --quiet asks for nothing on success
};

void PrintTo(const Rebuild& row, std::ostream* out) { *out << row.label; }

const Rebuild Rebuilds[] = {
    {"stub", true, {}, true},
    {"stub_forced", true, {"--force"}, true},
    {"extract", false, {}, true},
    {"extract_quiet", false, {"-q"}, false},
};

class ContentNotChecked : public StubFixture, public ::testing::WithParamInterface<Rebuild> {
protected:
    ProcessResult rebuild(const PackedSet& set)
    {
        const Rebuild& row = GetParam();
        std::vector<std::string> args{"-o", outFolder()};
        args.insert(args.end(), row.more.begin(), row.more.end());
        if (row.stub)
            return runStub(set.file0, args, withPassword("pw"));
        args.insert(args.begin(), {"extract", set.file0});
        return runCli(args, withPassword("pw"));
    }
};

// The last part cut short still passes every length rule; only the checksum
// file could tell, and without it the reader says that nobody checked.
TEST_P(ContentNotChecked, IsSaidAfterARebuildWithoutAChecksumFile)
{
    const Rebuild& row = GetParam();
    const PackedSet set = pack("data.bin", patternBytes(700'000, 25), "pw", 200'000);
    const std::string last = set.parts.back();
    fs::resize_file(last, fs::file_size(last) - 1000);
    fs::remove(setFolder() + "/data.sha256");
    const ProcessResult result = rebuild(set);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(fs::file_size(outFolder() + "/data.bin"), 700'000u - 1000u);
    EXPECT_EQ(occurrences(result.err, NotChecked), row.tells ? 1u : 0u) << result.err;
    EXPECT_EQ(result.out.find("Content not checked"), std::string::npos) << result.out;

    // With its checksum file a set's content is checked: nothing to say.
    const PackedSet whole = pack("whole.bin", patternBytes(700'000, 25), "pw", 200'000);
    const ProcessResult checked = rebuild(whole);
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.err.find("Content not checked"), std::string::npos) << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Readers, ContentNotChecked, ::testing::ValuesIn(Rebuilds),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- A cut last part ----------------------------------------------------------------

// The classic header holds no length: without the checksum file a last
// part cut short passes every length rule, so no reader calls the set
// complete or gives a size for the file it rebuilds. With the checksum
// file the cut is named.
TEST_F(StubFixture, ACutLastPartIsNotCalledCompleteWithoutTheChecksumFile)
{
    const PackedSet set = pack("t.bin", patternBytes(3'000'000, 28), "pw", 1'000'000);
    ASSERT_EQ(set.parts.size(), 3u);
    const std::string last = set.parts.back();
    fs::resize_file(last, fs::file_size(last) / 2);
    const std::string checksums = setFolder() + "/t.sha256";
    const std::string away = m_dir.path() + "/t.sha256";
    fs::rename(checksums, away);
    const std::string unchecked = "the last part's length cannot be checked without t.sha256";
    const ProcessOptions password = withPassword("pw");

    const ProcessResult check = runStub(set.file0, {"--check"}, password);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "The set's 4 files are present; " + unchecked +
                             "; the password is right\nContent not checked: there is no t.sha256 beside the set\n");
    const ProcessResult stubInfo = runStub(set.file0, {"--info"});
    EXPECT_EQ(stubInfo.exitCode, 0) << stubInfo.err;
    EXPECT_NE(stubInfo.out.find("Size:      unknown: " + unchecked + "\n"), std::string::npos) << stubInfo.out;
    const ProcessResult info = runCli({"info", set.file0});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Size:      unknown: " + unchecked + "\n"), std::string::npos) << info.out;
    const ProcessResult verify = runCli({"verify", set.file0}, password);
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.out.rfind("OK: t.bin in 4 files, runs on ", 0), 0u) << verify.out;
    EXPECT_NE(verify.out.find(", password correct; " + unchecked + "\n"), std::string::npos) << verify.out;
    const ProcessResult extract = runCli({"extract", set.file0, "-o", outFolder()}, password);
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(extract.out, "Wrote " + outFolder() + "/t.bin; " + unchecked + "\n");
    const ProcessResult toPipe = runCli({"extract", set.file0, "--stdout"}, password);
    EXPECT_EQ(toPipe.exitCode, 0) << toPipe.err;
    EXPECT_NE(toPipe.err.find("farrowdeck-cli: note: " + unchecked + "\n"), std::string::npos) << toPipe.err;
    const ProcessResult rebuilt = runStub(set.file0, {"-o", outFolder(), "--force"}, password);
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_NE(rebuilt.err.find("Note: " + unchecked + "\n"), std::string::npos) << rebuilt.err;
    for (const ProcessResult* said : {&check, &stubInfo, &info, &verify, &extract, &rebuilt}) {
        EXPECT_EQ(said->out.find(" bytes"), std::string::npos) << "a size was given: " << said->out;
        EXPECT_EQ(said->out.find("complete"), std::string::npos) << said->out;
    }

    // With its checksum file the cut is named, and nothing is written.
    fs::rename(away, checksums);
    fs::remove_all(outFolder());
    fs::create_directories(outFolder());
    const std::string named = "t.3 is damaged: its checksum does not match t.sha256";
    for (const ProcessResult& result :
         {runStub(set.file0, {"--check"}, password), runStub(set.file0, {"-o", outFolder()}, password),
          runCli({"verify", set.file0}, password), runCli({"extract", set.file0, "-o", outFolder()}, password)}) {
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
    }
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

// A set of one file has no last part: its size is file 0's own, given with
// or without the checksum file.
TEST_F(StubFixture, ASetOfOneFileStillGivesItsSizeWithoutTheChecksumFile)
{
    const PackedSet set = pack("single.bin", patternBytes(5'000, 29), "pw", CryptOnly);
    fs::remove(setFolder() + "/single.sha256");
    EXPECT_NE(runStub(set.file0, {"--info"}).out.find("Size:      5,000 bytes\n"), std::string::npos);
    EXPECT_EQ(runStub(set.file0, {"--check"}, withPassword("pw")).out.rfind("The set is complete: 1 file;", 0), 0u);
    EXPECT_EQ(runCli({"verify", set.file0}, withPassword("pw")).out.rfind("OK: single.bin, 5,000 bytes in 1 file", 0), 0u);
}

// ---- One byte ---------------------------------------------------------------------

TEST_F(StubFixture, OneByteIsOneByteWhereverACountIsShown)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(size);
        const std::string unit = size == 1 ? " byte" : " bytes";
        const std::string count = std::to_string(size) + unit;
        fs::remove_all(setFolder());
        fs::remove_all(outFolder());
        fs::create_directories(setFolder());
        fs::create_directories(outFolder());
        const PackedSet set = pack("one.bin", std::string(size, 'x'), "", 102'400);
        const ProcessResult info = runStub(set.file0, {"--info"});
        EXPECT_NE(info.out.find("Size:      " + count + "\n"), std::string::npos) << info.out;
        const ProcessResult cliInfo = runCli({"info", set.file0});
        EXPECT_NE(cliInfo.out.find("Size:      " + count + "\n"), std::string::npos) << cliInfo.out;
        const ProcessResult verify = runCli({"verify", set.file0});
        EXPECT_NE(verify.out.find("OK: one.bin, " + count + " in 1 file"), std::string::npos) << verify.out;
        const ProcessResult extract = runCli({"extract", set.file0, "-o", outFolder()});
        EXPECT_NE(extract.out.find("(" + count + ")"), std::string::npos) << extract.out;
        // A part one byte too long is told so too.
        const PackedSet split = pack("split.bin", patternBytes(250'000, 3), "", SplitAtHeaderSize);
        const std::string part = split.parts.front();
        fs::resize_file(part, fs::file_size(part) + size);
        const ProcessResult damaged = runStub(split.file0, {"--check"});
        EXPECT_NE(damaged.err.find("split.1 is " + count + " too long"), std::string::npos) << damaged.err;
    }
}

// ---- Errors said once ---------------------------------------------------------------

// A part or the checksum file that is a link: to a file of ours of the
// same length (what a set from someone else plants to have it copied into
// the rebuilt file), or to itself (which no permission fixes). Every reader
// refuses it, names it once as a link, and writes nothing.
TEST_F(StubFixture, ALinkAmongTheSetsFilesIsRefusedOnceByEveryReader)
{
    const PackedSet set = pack("data.bin", patternBytes(700'000, 26), "pw", 200'000);
    const std::string secret = m_dir.path() + "/id_ed25519";
    for (const std::string victim : {set.parts.back(), setFolder() + "/data.sha256"}) {
        for (const bool loop : {false, true}) {
            const std::string name = fs::path(victim).filename().string();
            SCOPED_TRACE(name + (loop ? " to itself" : " to a secret"));
            const std::string kept = victim + ".kept";
            fs::rename(victim, kept);
            std::string bytes = readFile(kept);
            const std::string marker = "PRIVATE KEY of the reader";
            bytes.replace(0, marker.size(), marker);
            writeFile(secret, bytes);
            fs::create_symlink(loop ? name : secret, victim);
            const std::string message = name + " is a link, not a file; a set's files are never read through links";
            const std::vector<std::vector<std::string>> cliRuns{
                {"verify", set.file0}, {"info", set.file0}, {"extract", set.file0, "-o", outFolder()},
                {"extract", set.file0, "--stdout"}};
            for (const std::vector<std::string>& args : cliRuns) {
                SCOPED_TRACE(args.front() + " " + args.back());
                const ProcessResult result = runCli(args, withPassword("pw"));
                EXPECT_EQ(result.exitCode, Damaged) << result.err;
                EXPECT_EQ(occurrences(result.err + result.out, message), 1u) << result.err << result.out;
                EXPECT_EQ(result.out.find(marker), std::string::npos);
            }
            for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"},
                                                         std::vector<std::string>{"--info"},
                                                         std::vector<std::string>{"-o", outFolder()}}) {
                SCOPED_TRACE(args.front());
                const ProcessResult result = runStub(set.file0, args, withPassword("pw"));
                EXPECT_EQ(result.exitCode, Damaged) << result.err;
                EXPECT_EQ(occurrences(result.err, message), 1u) << result.err;
            }
            EXPECT_TRUE(folderEntries(outFolder()).empty());
            fs::remove(victim);
            fs::rename(kept, victim);
        }
    }
}

// A part or a checksum file that cannot be read: no permission, for a
// reader run as nobody (root reads anything).
TEST_F(StubFixture, AnUnreadableFileIsNamedOnceByEveryReader)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the readers as another user";
    const PackedSet set = pack("data.bin", patternBytes(700'000, 26), "pw", 200'000);
    fs::permissions(m_dir.path(), fs::perms(0755));
    fs::permissions(setFolder(), fs::perms(0755));
    fs::permissions(outFolder(), fs::perms(0777));
    for (const auto& entry : fs::directory_iterator(setFolder()))
        fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    const std::vector<std::string> nobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    for (const std::string victim : {set.parts[1], setFolder() + "/data.sha256"}) {
        const std::string name = fs::path(victim).filename().string();
        SCOPED_TRACE(name);
        fs::permissions(victim, fs::perms::none);
        const std::string message = "Cannot read " + name + ": Permission denied";
        const std::vector<std::vector<std::string>> runs{{FD_CLI_PATH, "verify", set.file0},
                                                         {FD_CLI_PATH, "extract", set.file0, "-o", outFolder()},
                                                         {set.file0, "--check"},
                                                         {set.file0, "-o", outFolder()}};
        for (std::vector<std::string> argv : runs) {
            SCOPED_TRACE(argv[1]);
            argv.insert(argv.begin(), nobody.begin(), nobody.end());
            const ProcessResult result = runProcess(argv, withPassword("pw"));
            EXPECT_EQ(result.exitCode, IoFailure) << result.err;
            EXPECT_EQ(occurrences(result.err, message), 1u) << result.err;
        }
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        fs::permissions(victim, fs::perms(0644));
    }
}

// ---- A killed rebuild's temporary file ----------------------------------------------

// A killed rebuild leaves its temporary file. The next rebuild of that
// name in that folder removes it when it provably is one -- nobody holds it
// (a running rebuild keeps its own locked), it is shorter than the file,
// and its first bytes are the file's -- and names any other of that shape.
TEST_F(StubFixture, AKilledRebuildsTemporaryFileIsRemovedByTheNextRunOnlyWhenProvablyLeft)
{
    // Large enough that the rebuild is still writing when it is killed.
    const std::string source = patternBytes(48u << 20, 27);
    const PackedSet set = pack("big.bin", source, "pw", 16 << 20);
    const std::string left = killWhenFileAppears({set.file0, "-o", outFolder()}, withPassword("pw"), outFolder(), ".part");
    ASSERT_FALSE(left.empty()) << "the rebuild ended before it could be killed";
    EXPECT_EQ(left.rfind(".big.bin.", 0), 0u) << left;
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{left});

    // Leftovers that are not provably this rebuild's: one a running rebuild
    // holds, one whose bytes are not the file's, one as long as the file
    // (a finished rebuild's, about to take its name), and (run as root,
    // who could remove it) one of another user's.
    const std::string held = ".big.bin.0123abcd.part";
    const std::string foreign = ".big.bin.89abcdef.part";
    const std::string whole = ".big.bin.00000000.part";
    const std::string others = ".big.bin.fedcba98.part";
    const bool root = ::geteuid() == 0;
    std::string start = source.substr(0, 100'000);
    writeFile(outFolder() + "/" + held, start);
    if (root) {
        writeFile(outFolder() + "/" + others, start);
        ASSERT_EQ(::chown((outFolder() + "/" + others).c_str(), 65534, 65534), 0);
    }
    start[4'000] ^= 1;
    writeFile(outFolder() + "/" + foreign, start);
    writeFile(outFolder() + "/" + whole, source);
    const int lock = ::open((outFolder() + "/" + held).c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // Someone else's temporary file, and one of another shape: not even named.
    writeFile(outFolder() + "/.other.bin.0123abcd.part", "x");
    writeFile(outFolder() + "/.big.bin.0123abc.part", "x");

    const std::string removed = outFolder() + "/" + left + ", the start of big.bin that an interrupted rebuild left, "
                                                           "was removed";
    const ProcessResult stub = runStub(set.file0, {"-o", outFolder()}, withPassword("pw"));
    ASSERT_EQ(stub.exitCode, 0) << stub.err;
    EXPECT_NE(stub.err.find("Note: " + removed), std::string::npos) << stub.err;
    std::vector<std::string> keptNames{held, foreign, whole};
    if (root)
        keptNames.push_back(others);
    for (const std::string& kept : keptNames)
        EXPECT_NE(stub.err.find("Note: " + outFolder() + "/" + kept + " was left by an interrupted rebuild of big.bin"),
                  std::string::npos)
            << kept << "\n" << stub.err;
    EXPECT_EQ(stub.err.find(".other.bin"), std::string::npos) << stub.err;
    EXPECT_EQ(stub.err.find("0123abc."), std::string::npos) << stub.err;
    EXPECT_FALSE(fs::exists(outFolder() + "/" + left));
    EXPECT_TRUE(readFile(outFolder() + "/big.bin") == source);

    // The command line's extract does the same; the held one goes once
    // nobody holds it.
    ::close(lock);
    const ProcessResult extract = runCli({"extract", set.file0, "-o", outFolder(), "-f"}, withPassword("pw"));
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_NE(extract.err.find("farrowdeck-cli: note: " + outFolder() + "/" + held + ", the start of big.bin"),
              std::string::npos)
        << extract.err;
    EXPECT_EQ(occurrences(extract.err, "was removed"), 1u) << extract.err;
    EXPECT_EQ(occurrences(extract.err, "was left by"), root ? 3u : 2u) << extract.err;
    std::vector<std::string> remaining{whole, ".big.bin.0123abc.part", foreign, ".other.bin.0123abcd.part", "big.bin"};
    if (root)
        remaining.push_back(others);
    std::sort(remaining.begin(), remaining.end());
    std::vector<std::string> entries = folderEntries(outFolder());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, remaining);
}

}  // namespace
}  // namespace farrowdeck::test
