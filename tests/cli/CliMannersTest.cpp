// What users of gzip, xz and zstd expect of a command line: -V, errors
// that name the file, a source looked at before a password is asked for,
// an output folder made when missing, extract to standard output, and a
// checksum file that sha256sum reads as the help says.

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

struct TerminalRun {
    int exitCode = -1;  // -1: still running at the deadline, then killed
    std::string seen;   // all it wrote to the terminal
};

// Runs the Linux farrowdeck-cli with a pseudo terminal as its controlling
// terminal and as its standard input, output and error. Stops reading once
// `until` (when given) was seen.
TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& until = {})
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::unsetenv("FARROWDECK_PASSWORD");
        std::vector<char*> argv{const_cast<char*>(FARROWDECK_CLI)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(FARROWDECK_CLI, argv.data());
        ::_exit(127);
    }
    ::close(slave);
    // Read until the terminal closes, or give up after ten seconds: a
    // program waiting at a prompt never closes it.
    for (int i = 0; i < 100 && (until.empty() || run.seen.find(until) == std::string::npos); ++i) {
        pollfd poll{master, POLLIN, 0};
        if (::poll(&poll, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.seen.append(buffer, static_cast<std::size_t>(got));
    }
    // A program that closed the terminal is about to end: give it a moment.
    // One that showed `until` waits for an answer: it is killed at once.
    const bool waits = !until.empty() && run.seen.find(until) != std::string::npos;
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; !waits && i < 50 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
        ::usleep(100'000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    ::close(master);
    return run;
}

constexpr const char* TerminalSkip =
    "the terminal rows drive the Linux program on a pseudo terminal; under Wine a Unix terminal is no Windows "
    "console, so they would only repeat the Linux run";

class CliManners : public CliFixture {
protected:
    // Packs 2,500,000 bytes into set/data.exe, data.1, data.2 (1 MB parts)
    // with the checksum file unless `extra` holds --no-manifest.
    std::string packSet(const std::string& password, std::vector<std::string> extra = {})
    {
        m_bytes = patternBytes(2'500'000, 11);
        const std::string src = source("set/data.bin", m_bytes);
        std::vector<std::string> args{"pack", src, "--split", "1MB", "--quiet"};
        if (password.empty())
            args.push_back("--no-password");
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult result = cli(args, withPassword(password));
        EXPECT_EQ(0, result.exitCode) << result.err;
        // Out of the way of the rebuilt file, and kept to pack again.
        fs::create_directories(m_dir.file("src"));
        fs::rename(src, m_dir.file("src/data.bin"));
        return m_dir.file("set/data.exe");
    }

    std::string m_bytes;
};

TEST_F(CliManners, VersionAnswersToV)
{
    const ProcessResult longForm = cli({"--version"});
    const ProcessResult shortForm = cli({"-V"});
    EXPECT_EQ(0, shortForm.exitCode) << shortForm.err;
    EXPECT_EQ(0u, shortForm.out.find("farrowdeck-cli ")) << shortForm.out;
    EXPECT_EQ(longForm.out, shortForm.out);
}

// Errors about one file read "farrowdeck-cli: FILE: reason", and a source
// that cannot be packed is refused before any password is asked for.
TEST_F(CliManners, ErrorsNameTheFileFirst)
{
    fs::create_directories(m_dir.file("folder"));
    const std::string fifo = m_dir.file("pipe.bin");
    const bool haveFifo = !testingWindowsCli() && ::mkfifo(fifo.c_str(), 0600) == 0;
    const std::string missing = m_dir.file("nope.bin");
    const struct {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // the whole line
        bool linuxOnly;
    } cases[] = {
        {"missing source", {"pack", missing, "--crypt-only"}, 1,
         "farrowdeck-cli: " + missing + ": " + missingFileWords() + "\n", false},
        {"folder as source", {"pack", m_dir.file("folder"), "--crypt-only"}, 1,
         "farrowdeck-cli: " + m_dir.file("folder") + ": is a folder; give the file to pack\n", false},
        {"standard input as -", {"pack", "-", "--split", "1MB"}, 2,
         "farrowdeck-cli: -: standard input cannot be packed: the set's header holds the file's size, which "
         "must be known before the first byte is written; save the data to a file and pack that\n",
         false},
        {"standard input as /dev/stdin", {"pack", "/dev/stdin", "--crypt-only"}, 2,
         "farrowdeck-cli: /dev/stdin: standard input cannot be packed: the set's header holds the file's size, "
         "which must be known before the first byte is written; save the data to a file and pack that\n",
         false},
        {"a pipe", {"pack", fifo, "--crypt-only"}, 1,
         "farrowdeck-cli: " + fifo + ": not a regular file: the set's header holds the file's size, which must "
         "be known before the first byte is written; save the data to a file and pack that\n",
         true},
        {"missing set", {"info", m_dir.file("missing.exe")}, 1,
         "farrowdeck-cli: " + m_dir.file("missing.exe") + ": " + missingFileWords() + "\n", false},
        {"missing set to extract", {"extract", m_dir.file("missing.exe")}, 1,
         "farrowdeck-cli: " + m_dir.file("missing.exe") + ": " + missingFileWords() + "\n", false},
        {"folder as set", {"verify", m_dir.file("folder")}, 1,
         "farrowdeck-cli: " + m_dir.file("folder") + ": is a folder; give the set's .exe\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.linuxOnly && !haveFifo)
            continue;  // no FIFO for the Windows program: Wine maps none
        // No password source at all: a source checked too late would fail
        // for the missing password instead.
        const ProcessResult result = cli(c.args);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        EXPECT_EQ(c.message, result.err);
        EXPECT_EQ("", result.out);
    }
    EXPECT_FALSE(fs::exists(m_dir.file("nope.exe")));
}

// On a terminal the password is asked for: only for a source that can be
// packed.
TEST_F(CliManners, NoPasswordIsAskedForASourceThatCannotBePacked)
{
    if (testingWindowsCli())
        GTEST_SKIP() << TerminalSkip;
    const std::string missing = m_dir.file("nope.bin");
    const TerminalRun run = runOnTerminal({"pack", missing, "--crypt-only"});
    EXPECT_EQ(1, run.exitCode) << run.seen;
    EXPECT_EQ(std::string::npos, run.seen.find("Password")) << run.seen;
    EXPECT_NE(std::string::npos, run.seen.find(missing + ": " + missingFileWords())) << run.seen;

    // The same program does ask for a file it can pack (and is killed there).
    const std::string src = source("in/p.bin", "payload");
    const TerminalRun asked = runOnTerminal({"pack", src, "--crypt-only"}, "Password (typing is not shown): ");
    EXPECT_NE(std::string::npos, asked.seen.find("Password (typing is not shown): ")) << asked.seen;
}

// -o DIR is made when missing, for pack and extract alike; one that cannot
// be made is exit status 5 for both, and nothing is left of it.
TEST_F(CliManners, OutputFolderIsMadeWhenMissing)
{
    const std::string set = packSet("");
    const std::string nested = m_dir.file("made/for/pack");
    const ProcessResult packed =
        cli({"pack", m_dir.file("src/data.bin"), "--split", "1MB", "--no-password", "-q", "-o", nested});
    EXPECT_EQ(0, packed.exitCode) << packed.err;
    EXPECT_EQ((std::vector<std::string>{"data.1", "data.2", "data.exe", "data.sha256"}), folderEntries(nested));

    const ProcessResult extracted = cli({"extract", set, "-q", "-o" + m_dir.file("made/for/extract/")});
    EXPECT_EQ(0, extracted.exitCode) << extracted.err;
    EXPECT_EQ(m_bytes, readFile(m_dir.file("made/for/extract/data.bin")));

    writeFile(m_dir.file("plain"), "a file, not a folder");
    for (const std::string command : {"pack", "extract"}) {
        SCOPED_TRACE(command);
        const std::string blocked = m_dir.file("plain/sub");
        const ProcessResult result =
            command == "pack" ? cli({"pack", m_dir.file("src/data.bin"), "--split", "1MB", "--no-password",
                                     "-o", blocked})
                              : cli({"extract", set, "-o", blocked});
        EXPECT_EQ(5, result.exitCode) << result.err;
        EXPECT_EQ(0u, result.err.find("farrowdeck-cli: " + blocked + ": cannot make the output folder: "))
            << result.err;
        EXPECT_EQ("a file, not a folder", readFile(m_dir.file("plain")));
    }
}

// A run that fails after it made the output folder takes away what it made,
// and only that.
TEST_F(CliManners, AFailedRunRemovesTheFoldersItMade)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "the file size limit that stands in for a full disk does not reach a program under Wine";
    const std::string set = packSet("");
    fs::create_directories(m_dir.file("kept"));
    ProcessOptions full;
    full.fileSizeLimit = 100'000;
    const ProcessResult pack = cli({"pack", m_dir.file("src/data.bin"), "--split", "1MB", "--no-password",
                                    "-o", m_dir.file("kept/new/deeper")},
                                   full);
    EXPECT_EQ(5, pack.exitCode) << pack.err;
    const ProcessResult extract = cli({"extract", set, "-o", m_dir.file("kept/other")}, full);
    EXPECT_EQ(5, extract.exitCode) << extract.err;
    EXPECT_TRUE(fs::exists(m_dir.file("kept"))) << "it was there before";
    EXPECT_EQ(std::vector<std::string>{}, folderEntries(m_dir.file("kept")));
}

struct StdoutCase {
    const char* label;
    std::string password;
    std::vector<std::string> packExtra;
    std::vector<std::string> extractFlags;
    bool notChecked;  // the note that the content was not checked
};

void PrintTo(const StdoutCase& c, std::ostream* out) { *out << c.label; }

class ExtractToStdout : public CliManners, public ::testing::WithParamInterface<StdoutCase> {};

TEST_P(ExtractToStdout, WritesTheFileToThePipeAndNoFile)
{
    const StdoutCase& c = GetParam();
    const std::string set = packSet(c.password, c.packExtra);
    // A file of the output's name stays as it is: nothing is written over.
    writeFile(m_dir.file("set/data.bin"), "mine");
    const std::vector<std::string> before = folderEntries(m_dir.file("set"));
    std::vector<std::string> args{"extract", set};
    args.insert(args.end(), c.extractFlags.begin(), c.extractFlags.end());
    const ProcessResult result = cli(args, withPassword(c.password));
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_TRUE(result.out == m_bytes) << "wrote " << result.out.size() << " bytes";
    EXPECT_EQ(before, folderEntries(m_dir.file("set")));
    EXPECT_EQ("mine", readFile(m_dir.file("set/data.bin")));
    EXPECT_EQ(c.notChecked, result.err.find("Content not checked") != std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ExtractToStdout,
    ::testing::Values(StdoutCase{"checked", "", {}, {"--stdout"}, false},
                      StdoutCase{"scrambled", "pw", {}, {"-c"}, false},
                      StdoutCase{"forced_to_a_pipe", "pw", {}, {"-fc"}, false},
                      StdoutCase{"without_checksum_file", "", {"--no-manifest"}, {"--stdout"}, true},
                      StdoutCase{"scrambled_without_checksum_file", "pw", {"--no-manifest"}, {"-qc"}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliManners, ExtractToStdoutChecksTheSetBeforeTheFirstByte)
{
    const std::string set = packSet("");
    std::string part = readFile(m_dir.file("set/data.2"));
    part[1000] = static_cast<char>(part[1000] ^ 1);
    writeFile(m_dir.file("set/data.2"), part);
    const ProcessResult damaged = cli({"extract", set, "--stdout"});
    EXPECT_EQ(4, damaged.exitCode) << damaged.err;
    EXPECT_EQ(0u, damaged.out.size()) << "bytes went out before the check";
    EXPECT_NE(std::string::npos, damaged.err.find("data.2 is damaged: its checksum does not match data.sha256"))
        << damaged.err;
    EXPECT_NE(std::string::npos, damaged.err.find("nothing was written to standard output")) << damaged.err;
}

// The set's files match their lines but the packed file's own line does
// not: only the rebuilt bytes can show it, once they have gone out.
TEST_F(CliManners, ExtractToStdoutEndsWithFourWhenTheRebuiltFileDiffers)
{
    const std::string set = packSet("");
    const std::string listPath = m_dir.file("set/data.sha256");
    std::string list = readFile(listPath);
    const std::size_t last = list.rfind("  data.bin");
    ASSERT_NE(std::string::npos, last) << list;
    list[last - 1] = list[last - 1] == '0' ? '1' : '0';
    writeFile(listPath, list);
    const ProcessResult result = cli({"extract", set, "--stdout"});
    EXPECT_EQ(4, result.exitCode) << result.err;
    // The mismatch stops the writer where it is: what went out is the
    // rebuilt bytes, the last of them perhaps held back.
    EXPECT_LE(result.out.size(), m_bytes.size());
    EXPECT_TRUE(m_bytes.compare(0, result.out.size(), result.out) == 0) << "the set's files were sound";
    EXPECT_NE(std::string::npos, result.err.find("data.bin is damaged")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("what was written to standard output is not the packed file"))
        << result.err;
}

TEST_F(CliManners, ExtractToStdoutRefusals)
{
    const std::string set = packSet("");
    const ProcessResult both = cli({"extract", set, "--stdout", "-o", m_dir.file("back")});
    EXPECT_EQ(2, both.exitCode) << both.err;
    EXPECT_EQ("farrowdeck-cli: give either --stdout or --output-dir\n", both.err);
    EXPECT_EQ("", both.out);
    EXPECT_FALSE(fs::exists(m_dir.file("back")));
    // -c belongs to extract alone.
    EXPECT_EQ(2, cli({"verify", set, "-c"}).exitCode);
}

TEST_F(CliManners, BinaryIsNotWrittenToATerminalUnlessForced)
{
    if (testingWindowsCli())
        GTEST_SKIP() << TerminalSkip;
    const std::string src = source("set/note.txt", "plain words");
    ASSERT_EQ(0, cli({"pack", src, "--split", "1MB", "--no-password", "-q"}).exitCode);
    fs::remove(src);
    const TerminalRun refused = runOnTerminal({"extract", m_dir.file("set/note.exe"), "--stdout"});
    EXPECT_EQ(1, refused.exitCode) << refused.seen;
    EXPECT_NE(std::string::npos,
              refused.seen.find("binary output is not written to a terminal; redirect it, or use -f to force it"))
        << refused.seen;
    EXPECT_EQ(std::string::npos, refused.seen.find("plain words")) << refused.seen;

    const TerminalRun forced = runOnTerminal({"extract", m_dir.file("set/note.exe"), "-cf"});
    EXPECT_EQ(0, forced.exitCode) << forced.seen;
    EXPECT_NE(std::string::npos, forced.seen.find("plain words")) << forced.seen;
    EXPECT_FALSE(fs::exists(m_dir.file("set/note.txt")));
}

// What the help pages say of sha256sum, run for real in the set's folder.
TEST_F(CliManners, Sha256sumBeforeAndAfterTheRebuild)
{
    const std::string set = packSet("");
    const std::string folder = m_dir.file("set");
    const auto sha256sum = [&](const std::string& options) {
        return runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum " + options + " data.sha256", "sh", folder});
    };
    const ProcessResult before = sha256sum("-c");
    EXPECT_NE(0, before.exitCode) << "the packed file is not there yet";
    EXPECT_NE(std::string::npos, before.out.find("data.bin: FAILED open or read")) << before.out;
    const ProcessResult ignoring = sha256sum("-c --ignore-missing");
    EXPECT_EQ(0, ignoring.exitCode) << ignoring.out << ignoring.err;
    EXPECT_NE(std::string::npos, ignoring.out.find("data.2: OK")) << ignoring.out;

    ASSERT_EQ(0, cli({"extract", set, "-q"}).exitCode);
    const ProcessResult after = sha256sum("-c");
    EXPECT_EQ(0, after.exitCode) << after.out << after.err;
    EXPECT_NE(std::string::npos, after.out.find("data.bin: OK")) << after.out;

    // Windows' help tells of PowerShell's tool instead (tests/cli/system_texts.py).
    const std::string help = cli({"--help"}).out + cli({"extract", "--help"}).out + cli({"pack", "--help"}).out;
    for (const std::string command : {"sha256sum -c --ignore-missing", "sha256sum -c"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(!testingWindowsCli(), help.find(command) != std::string::npos);
    }
}

}  // namespace
}  // namespace farrowdeck::test
