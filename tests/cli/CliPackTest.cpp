/*
 * Drives the command line's pack as its own process and judges it by exit status, by what it
 * prints and by the files it leaves. The round-trip cases also build the same set in this process
 * with runSplitJob, demand equal bytes, and then hand the written set to verify and extract. The
 * other tests cover refusals, clashes, password sources and the choice of stub. Sources are made
 * under in/, and a pack given no output folder writes its set beside the source, which is how the
 * clash tests bring old files, sources and new sets together. Where a test goes from refusal to
 * --force, the old file must survive the first run and give way in the second.
 */
#include <filesystem>

#include "pack/JobRules.h"
#include "pack/SplitRun.h"
#include "cli/CliFixture.h"
#include "testkit/SetReader.h"
#include "support/PathPieces.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// One input set, described twice over: split is the text handed to the command line, splitBytes
// the number handed to the job in this process. The two have to mean the same size, or the byte
// comparison fails for a reason that has nothing to do with packing.
struct PackCase {
    const char* label;
    std::size_t size;
    std::string password;
    std::string split;           // empty: --crypt-only
    std::int64_t splitBytes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PackCase. A failure then shows the label in place of a dump of the struct's bytes.
void PrintTo(const PackCase& c, std::ostream* out) { *out << c.label; }

class PackRoundTrip : public CliFixture, public ::testing::WithParamInterface<PackCase> {};

// The set the run writes for the same inputs, in `folder`.
void referenceSet(const std::string& source, const std::string& folder, const PackCase& c)
{
    // fillJobFigures has to come before outputPathFor: the output path is built from job.baseName,
    // which nothing else here sets. A failing ASSERT_EQ leaves this helper alone, not the test
    // that called it, so the caller still runs its comparisons after the failure is recorded.
    SplitJob job;
    job.appFolder = FARROWDECK_APP_DIR;
    job.cryptOnly = c.split.empty();
    job.splitSize = c.splitBytes;
    fillJobFigures(job, source, c.password);
    job.outputPath = outputPathFor(folder, job.baseName);
    ASSERT_EQ(RunOutcome::Completed, runSplitJob(job, c.password, {}));
}

// The source has two extensions so that the naming is tested too: just the last one is dropped,
// data.tar.gz giving data.tar.exe, while extraction must bring back the full original name.
TEST_P(PackRoundTrip, WritesTheRunsSetAndExtractsIt)
{
    const PackCase& c = GetParam();
    const std::string bytes = patternBytes(c.size, 11);
    const std::string path = source("in/data.tar.gz", bytes);
    fs::create_directories(m_dir.file("out"));
    fs::create_directories(m_dir.file("ref"));
    fs::create_directories(m_dir.file("back"));

    std::vector<std::string> args{"pack", path, "--output-dir", m_dir.file("out")};
    if (c.split.empty())
        args.push_back("--crypt-only");
    else
        args.insert(args.end(), {"--split", c.split});
    // An empty password does not ask for a plain set by itself: a split pack without this switch
    // ends with status 2, as the refusal table below expects.
    if (c.password.empty())
        args.push_back("--no-password");
    const ProcessResult packed = cli(args, withPassword(c.password));
    ASSERT_EQ(0, packed.exitCode) << packed.err;
    // Comparing find with 0 ties the text to the start of the output; a match further on would not
    // do.
    EXPECT_EQ(0u, packed.out.find("Wrote " + m_dir.file("out/data.tar.exe"))) << packed.out;
    EXPECT_EQ("", packed.err) << "no progress when standard error is no terminal";

    // The comparison rests on packing being repeatable: the same source, password and split size
    // must give the same bytes in both runs. Anything that differs from run to run, such as a time
    // stamp in the set, would break it.
    referenceSet(path, m_dir.file("ref"), c);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir.file("ref"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(readFile(entry.path().string()), readFile(m_dir.file("out/" + name))) << name;
        ++files;
    }
    // The loop above walks the reference folder, so it catches a file that is missing or different
    // in out but not one too many there. Equal counts close that gap.
    EXPECT_EQ(files, static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir.file("out")),
                                                            fs::directory_iterator())));

    const ProcessResult verified = cli({"verify", m_dir.file("out/data.tar.exe")}, withPassword(c.password));
    EXPECT_EQ(0, verified.exitCode) << verified.err;
    EXPECT_EQ(0u, verified.out.find("OK: data.tar.gz")) << verified.out;

    const ProcessResult extracted =
        cli({"extract", m_dir.file("out/data.tar.exe"), "--output-dir", m_dir.file("back")},
            withPassword(c.password));
    ASSERT_EQ(0, extracted.exitCode) << extracted.err;
    EXPECT_EQ(bytes, readFile(m_dir.file("back/data.tar.gz")));
}

// A unit counts in steps of 1024, and a fraction of a byte is dropped: 1.4 × 1,048,576 is
// 1,468,006.4, hence 1,468,006. A bare number such as 102400 is taken as bytes. CryptOnly carries
// a password with a letter outside ASCII, which has to reach both packers as the same bytes, and
// EmptySource shows that zero bytes of content still make a set that verifies and extracts.
INSTANTIATE_TEST_SUITE_P(
    Modes, PackRoundTrip,
    ::testing::Values(PackCase{"CryptOnly", 2'300'000, "pässword", "", 0},
                      PackCase{"SplitScrambled", 3'100'000, "pw", "1.4MB", 1'468'006},
                      PackCase{"SplitPlain", 3'100'000, "", "1MB", 1'048'576},
                      PackCase{"SplitBytes", 300'000, "x", "102400", 102'400},
                      PackCase{"EmptySource", 0, "", "100KB", 102'400}),
    [](const auto& info) { return std::string(info.param.label); });

class PackErrors : public CliFixture {};

// The rows share one source and are expected to leave it unpacked, so no cleaning up is needed
// between them and their order does not matter.
TEST_F(PackErrors, EachRefusalHasItsMessageAndStatus)
{
    const std::string src = source("in/a.bin", "abc");
    fs::create_directories(m_dir.file("out"));
    // message is looked for as a substring of standard error. In this table status 2 stands for a
    // command line that cannot be acted on, 1 for a source or split size that is turned down, and
    // 5 for a failure to write. The last row gets its 5 by asking for a folder beneath src, which
    // is a regular file and can have nothing below it.
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string password;
        int exitCode;
        std::string message;
    } cases[] = {
        {"no command", {}, "", 2, "Usage: farrowdeck-cli"},
        {"unknown command", {"squash"}, "", 2, "farrowdeck-cli: unknown command squash"},
        {"no mode", {"pack", src}, "", 2, "farrowdeck-cli: give either --split SIZE or --crypt-only"},
        {"both modes", {"pack", src, "--crypt-only", "--split", "1MB"}, "pw", 2, "give either"},
        {"no source", {"pack", "--crypt-only"}, "pw", 2, "farrowdeck-cli: missing SOURCE"},
        {"unknown option", {"pack", src, "--crypt-only", "--password", "pw"}, "pw", 2,
         "farrowdeck-cli: unknown option --password"},
        {"missing file", {"pack", m_dir.file("nope.bin"), "--crypt-only"}, "pw", 1,
         "farrowdeck-cli: " + m_dir.file("nope.bin") + ": " + missingFileWords()},
        {"folder as source", {"pack", m_dir.file("in"), "--crypt-only"}, "pw", 1,
         "farrowdeck-cli: " + m_dir.file("in") + ": is a folder"},
        {"bad size", {"pack", src, "--split", "1.5"}, "", 2, "'1.5' is not a size"},
        {"below minimum", {"pack", src, "--split", "10KB", "--no-password"}, "", 1,
         "farrowdeck-cli: Minimum split size is "},
        // An unscrambled set only when asked for in so many words.
        {"split with an empty password", {"pack", src, "--split", "1MB"}, "", 2, "use --no-password"},
        {"split without any password source", {"pack", src, "--split", "1MB"}, "<unset>", 2, "use --no-password"},
        {"no password for crypt only", {"pack", src, "--crypt-only", "--no-password"}, "", 2,
         "--crypt-only needs a password"},
        {"no password and a password source", {"pack", src, "--split", "1MB", "--no-password", "--password-stdin"},
         "", 2, "either a password source or --no-password"},
        {"crypt only without password", {"pack", src, "--crypt-only"}, "", 2,
         "farrowdeck-cli: Please fill password"},
        {"output folder that cannot be made", {"pack", src, "--crypt-only", "--output-dir", src + "/none"}, "pw", 5,
         "farrowdeck-cli: " + src + "/none: cannot make the output folder: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // "<unset>" is a marker, not a password: that row runs with plain options, so the program
        // gets no password source, whereas an empty string still goes through withPassword. Both
        // have to end in the same refusal.
        const ProcessResult result = cli(c.args, c.password == "<unset>" ? ProcessOptions{} : withPassword(c.password));
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
        // Even the usage text belongs on standard error, so a script reading the output gets
        // nothing from a failed run.
        EXPECT_EQ("", result.out);
    }
    // One check after the loop is enough, because a row that packed src by mistake would have put
    // a.exe beside it.
    EXPECT_FALSE(fs::exists(m_dir.file("in/a.exe"))) << "no refusal writes anything";
}

TEST_F(PackErrors, ExistingOutputIsKeptUnlessForced)
{
    const std::string src = source("in/a.bin", "abc");
    writeFile(m_dir.file("in/a.exe"), "precious");
    // With no output folder given the set goes into in/, where a.exe is already waiting.
    const ProcessResult refused = cli({"pack", src, "--crypt-only"}, withPassword("pw"));
    EXPECT_EQ(6, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("a.exe already exists in " + m_dir.file("in") + " (use --force"))
        << refused.err;
    EXPECT_EQ("precious", readFile(m_dir.file("in/a.exe")));

    const ProcessResult forced = cli({"pack", src, "--crypt-only", "--force", "--quiet"}, withPassword("pw"));
    EXPECT_EQ(0, forced.exitCode) << forced.err;
    EXPECT_EQ("", forced.out) << "--quiet prints nothing";
    EXPECT_NE("precious", readFile(m_dir.file("in/a.exe")));
}

TEST_F(PackErrors, AnOutputThatIsTheSourceIsRefusedEvenWithForce)
{
    // The base name tool plus .exe is the source's own name, so --force would replace the very
    // file being packed.
    const std::string src = source("in/tool.exe", "the source itself");
    const ProcessResult result = cli({"pack", src, "--crypt-only", "--force"}, withPassword("pw"));
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("it is the source file itself")) << result.err;
    EXPECT_EQ("the source itself", readFile(src));
}

TEST_F(PackErrors, APartFileThatWouldBeTheSourceIsRefused)
{
    // The base name is movie, so part 1 would be movie.1, the source. At 102,400 bytes a file,
    // 300,000 bytes need at least three files, which makes sure that part 1 is called for.
    const std::string src = source("in/movie.1", patternBytes(300'000, 2));
    const ProcessResult result = cli({"pack", src, "--split", "100KB", "--force", "--no-password"});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("Cannot create " + src + ": it is the source file itself"))
        << result.err;
    EXPECT_EQ(patternBytes(300'000, 2), readFile(src));
    // File 0 does not collide with anything here, yet it must be absent: the refusal has to come
    // before the first file of the set is left in place.
    EXPECT_FALSE(fs::exists(m_dir.file("in/movie.exe")));
}

TEST_F(PackErrors, DiskFullIsAWriteErrorAndLeavesNoSetBehind)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "the file-size limit that stands in for a full disk ends Wine itself with SIGXFSZ";
    const std::string src = source("in/big.bin", patternBytes(3'000'000, 3));
    ProcessOptions options = withPassword("pw");
    // The limit of 700,000 bytes lies below the 1,048,576 of file 0, so writing breaks off inside
    // the first file.
    options.fileSizeLimit = 700'000;  // file 0 is to be 1 MB
    const ProcessResult result = cli({"pack", src, "--split", "1MB"}, options);
    EXPECT_EQ(5, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("farrowdeck-cli: Fatal error, cannot write file")) << result.err;
    EXPECT_EQ("", result.out) << "nothing claims success";
    EXPECT_NE(std::string::npos, result.err.find("nothing was written")) << result.err;
    // The exact listing also rules out a half-written file or a temporary one left under another
    // name.
    EXPECT_EQ((std::vector<std::string>{"big.bin"}), folderEntries(m_dir.file("in")));
}

// A file that carries a part's name is part of the clash, whoever wrote it.
TEST_F(PackErrors, AnyFileOfTheNewSetIsAClashAndIsNamed)
{
    // At 1 MB a file, 3,000,000 bytes make file 0 and two parts, so data.2 is the last file of the
    // set. The clash must be found by looking at every name the set will use, not just file 0's.
    const std::string src = source("in/data.bin", patternBytes(3'000'000, 3));
    writeFile(m_dir.file("in/data.2"), "notes");
    const ProcessResult refused = cli({"pack", src, "--split", "1MB"}, withPassword("pw"));
    EXPECT_EQ(6, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("data.2 already exists")) << refused.err;
    EXPECT_EQ((std::vector<std::string>{"data.2", "data.bin"}), folderEntries(m_dir.file("in")));
    EXPECT_EQ("notes", readFile(m_dir.file("in/data.2")));

    const ProcessResult forced = cli({"pack", src, "--split", "1MB", "--force", "--quiet"}, withPassword("pw"));
    ASSERT_EQ(0, forced.exitCode) << forced.err;
    EXPECT_EQ((std::vector<std::string>{"data.1", "data.2", "data.bin", "data.exe", "data.sha256"}),
              folderEntries(m_dir.file("in")));
    // Verifying shows that data.2 now holds the new part; the listing above would look the same
    // with the old notes still in it.
    EXPECT_EQ(0, cli({"verify", m_dir.file("in/data.exe")}, withPassword("pw")).exitCode);
}

// The checksum file is one more file of the set: written by default, left
// out on request, a clash like any other, and replaced with the set.
TEST_F(PackErrors, TheChecksumFileComesAndGoesWithTheSet)
{
    const std::string src = source("in/data.bin", patternBytes(2'500'000, 5));
    const std::string folder = m_dir.file("in");
    writeFile(m_dir.file("in/data.sha256"), "my own notes\n");
    const ProcessResult refused = cli({"pack", src, "--split", "1MB"}, withPassword("pw"));
    EXPECT_EQ(6, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("data.sha256 already exists")) << refused.err;
    EXPECT_EQ("my own notes\n", readFile(m_dir.file("in/data.sha256")));

    const ProcessResult packed = cli({"pack", src, "--split", "1MB", "--force"}, withPassword("pw"));
    ASSERT_EQ(0, packed.exitCode) << packed.err;
    EXPECT_NE(std::string::npos, packed.out.find("Wrote " + m_dir.file("in/data.sha256"))) << packed.out;
    // An independent tool reads the checksum file here, and --strict makes a malformed line count
    // as a failure. The names in it are relative, hence the cd. The word sh after the script fills
    // $0 and the folder arrives as $1, so its path is never parsed as shell text.
    const ProcessResult checked =
        runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum --strict -c data.sha256", "sh", folder});
    EXPECT_EQ(0, checked.exitCode) << checked.out << checked.err;
    EXPECT_NE(std::string::npos, checked.out.find("data.2: OK")) << checked.out;
    // The checksum file has a line for the packed source as well. sha256sum can check it because
    // the source lies in the same folder as the set.
    EXPECT_NE(std::string::npos, checked.out.find("data.bin: OK")) << checked.out;
    const ProcessResult verified = cli({"verify", m_dir.file("in/data.exe")}, withPassword("pw"));
    EXPECT_EQ(0, verified.exitCode) << verified.err;
    EXPECT_NE(std::string::npos, verified.out.find("Content matches data.sha256, the packed file's line included"))
        << verified.out;

    // Replaced by a set without one, the old set's checksum file goes: it
    // would call the new set damaged.
    const ProcessResult bare =
        cli({"pack", src, "--split", "1MB", "--force", "--no-manifest", "--quiet"}, withPassword("other"));
    // The second set has a different password, so the verify below, run with that password, cannot
    // be satisfied by files of the first set.
    ASSERT_EQ(0, bare.exitCode) << bare.err;
    EXPECT_EQ((std::vector<std::string>{"data.1", "data.2", "data.bin", "data.exe"}), folderEntries(folder));
    const ProcessResult unchecked = cli({"verify", m_dir.file("in/data.exe")}, withPassword("other"));
    EXPECT_EQ(0, unchecked.exitCode) << unchecked.err;
    EXPECT_NE(std::string::npos, unchecked.out.find("Content not checked: there is no data.sha256")) << unchecked.out;
}

// Packing the program's own self-extractor's name into its folder would
// destroy the program's ability to pack.
TEST_F(PackErrors, TheSelfExtractorSurvivesPackingOntoItself)
{
    // This is the real stub in the program's folder, not a copy. A source called stub.dat sent to
    // that folder would produce stub.exe, so if the refusal ever stopped working, this test would
    // overwrite the file that later packs need.
    const std::string stub = std::string(FARROWDECK_APP_DIR) + "stubW/stub.exe";
    const std::string before = readFile(stub);
    const std::string src = source("in/stub.dat", "not a program");
    const ProcessResult result = cli({"pack", src, "--crypt-only", "--force", "--output-dir",
                                      std::string(FARROWDECK_APP_DIR) + "stubW"},
                                     withPassword("pw"));
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("it is the self-extractor")) << result.err;
    EXPECT_EQ(before, readFile(stub));
}

TEST_F(PackErrors, PasswordFromAFileOrStandardInputIsItsFirstLine)
{
    const std::string src = source("in/p.bin", "payload");
    // The second line must be ignored: the verify below gives just the first one and has to
    // succeed.
    writeFile(m_dir.file("pw.txt"), "from file\nsecond line\n");
    ProcessResult packed = cli({"pack", src, "--crypt-only", "--password-file", m_dir.file("pw.txt")});
    ASSERT_EQ(0, packed.exitCode) << packed.err;
    ProcessOptions stdinPassword;
    // A Windows line ending is removed whole; a carriage return left on the end would make this a
    // different password.
    stdinPassword.input = "from file\r\n";
    EXPECT_EQ(0, cli({"verify", m_dir.file("in/p.exe"), "--password-stdin"}, stdinPassword).exitCode);
    // Only the line ending is cut, not other white space. The trailing space stays part of the
    // password, which is then wrong and gives status 3.
    stdinPassword.input = "from file \n";
    EXPECT_EQ(3, cli({"verify", m_dir.file("in/p.exe"), "--password-stdin"}, stdinPassword).exitCode);
}

// --for chooses the stub at the head of file 0; Windows unless told. The
// command line reads either set; the Linux one also runs here.
TEST_F(PackErrors, ForChoosesTheSystemTheSetRunsOn)
{
    const std::string bytes = patternBytes(300'000, 3);
    const std::string src = source("in/choice.bin", bytes);
    struct Row {
        std::vector<std::string> forArgs;
        const char* stub;
        const char* said;
    };
    const Row rows[] = {
        {{}, "stubW/stub.exe", "runs on Windows"},
        {{"--for", "windows"}, "stubW/stub.exe", "runs on Windows"},
        {{"--for", "linux"}, "stubL/stub", "runs on Linux"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stub);
        // The rows write the same file names and do not use --force, so a set left from the row
        // before would be a clash. The back folder lies inside out and is emptied with it.
        fs::remove_all(m_dir.file("out"));
        fs::create_directories(m_dir.file("out/back"));
        std::vector<std::string> args{"pack", src, "--split", "100K", "-o", m_dir.file("out")};
        args.insert(args.end(), row.forArgs.begin(), row.forArgs.end());
        const ProcessResult packed = cli(args, withPassword("pw"));
        ASSERT_EQ(0, packed.exitCode) << packed.err;
        EXPECT_NE(std::string::npos, packed.out.find(row.said)) << packed.out;
        const std::string stub = readFile(std::string(FARROWDECK_APP_DIR) + row.stub);
        const std::string file0 = m_dir.file("out/choice.exe");
        // Just the first stub.size() bytes of file 0 are compared, since the set's own data
        // follows the stub. The expected side goes through stubAsCarried, which is given file 0
        // too, because the stub is not compared in its raw form.
        EXPECT_EQ(stubAsCarried(stub, readFile(file0)), readFile(file0).substr(0, stub.size()));
        const ProcessResult extracted = cli({"extract", file0, "-o", m_dir.file("out/back")}, withPassword("pw"));
        ASSERT_EQ(0, extracted.exitCode) << extracted.err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both 300,000-byte strings.
        EXPECT_TRUE(readFile(m_dir.file("out/back/choice.bin")) == bytes);
        if (std::string(row.stub) == "stubL/stub") {
            // The copy that extract made has to go first; otherwise the check after the run could
            // pass on that file without the program having written anything.
            fs::remove(m_dir.file("out/back/choice.bin"));
            ProcessOptions options;
            options.environment["FARROWDECK_PASSWORD"] = "pw";
            const ProcessResult ran = runProcess({file0, "--output-dir", m_dir.file("out/back")}, options);
            ASSERT_EQ(0, ran.exitCode) << ran.err;
            EXPECT_TRUE(readFile(m_dir.file("out/back/choice.bin")) == bytes);
        }
    }
    const ProcessResult wrong = cli({"pack", src, "--split", "100K", "--for", "macos"}, withPassword("pw"));
    EXPECT_EQ(2, wrong.exitCode);
    EXPECT_NE(std::string::npos, wrong.err.find("--for takes windows or linux, not macos")) << wrong.err;
}

}  // namespace
}  // namespace farrowdeck::test
