// The command line with hostile sets, odd sources and signals: what reaches
// the terminal, what the exit status says, and that the terminal is left as
// it was found.

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "cli/CliFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Runs the command line as a separate process against stored names, sources and signals that could
// upset a terminal, then checks the exit status, the printed text and the files left behind.
// CliSafety packs a real set and overwrites the name inside it, so that verify, extract and info
// meet a name planted after packing. PromptSignal forks the program onto a pseudo terminal itself,
// because it must look at the terminal while the program still waits for a password.
// hasControlBytes is the measure for printed text: line feed passes, other bytes below 0x20 and
// 0x7f do not.
bool hasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Plain char may be signed: a UTF-8 byte such as 0xc3 would then be negative and pass for
        // a value below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7f;
    });
}

class CliSafety : public CliFixture {
protected:
    // A set whose stored base name is `name`: packed from a source with a
    // marker of the same length as its name, the marker then replaced in
    // the header (the name is stored as it is).
    std::string setNamed(const std::string& name)
    {
        // Equal length lets the name be written over the marker without moving the bytes behind
        // it: "../evil" has 7 bytes and is packed as QQQQQQQ.txt.
        const std::string marker(name.size(), 'Q');
        const std::string src = source("in/" + marker + ".txt", "contents");
        fs::create_directories(m_dir.file("set"));
        const ProcessResult packed =
            cli({"pack", src, "--crypt-only", "--output-dir", m_dir.file("set")}, withPassword("pw"));
        EXPECT_EQ(0, packed.exitCode) << packed.err;
        const std::string file0 = m_dir.file("set/" + marker + ".exe");
        std::string bytes = readFile(file0);
        // The header follows the stub program in file 0, so the search runs from the end and
        // passes over the same letters inside the stub.
        const auto header = bytes.rfind(marker);
        EXPECT_NE(std::string::npos, header);
        bytes.replace(header, marker.size(), name);
        writeFile(file0, bytes);
        return file0;
    }
};

TEST_F(CliSafety, VerifyAndExtractRefuseTheSameNamesAndPrintThemEscaped)
{
    const struct {
        const char* label;
        std::string name;
    } cases[] = {
        {"a path out of the folder", "../evil"},
        {"a terminal escape", "\x1b[2Jx"},
        {"a line break", "a\nb"},
        {"a delete byte", "a\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string set = setNamed(c.name);
        fs::create_directories(m_dir.file("back"));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"verify", set},
              std::vector<std::string>{"extract", set, "--output-dir", m_dir.file("back")}}) {
            SCOPED_TRACE(args.front());
            const ProcessResult result = cli(args, withPassword("pw"));
            // 4 and not 3: the password is right, it is the set that is refused.
            EXPECT_EQ(4, result.exitCode) << result.err;
            EXPECT_NE(std::string::npos, result.err.find("is not a plain file name")) << result.err;
            EXPECT_FALSE(hasControlBytes(result.err)) << result.err;
            EXPECT_EQ("", result.out);
        }
        // info gets no password. Its exit status is left open here; what counts is that the name
        // reaches the terminal without raw control bytes.
        const ProcessResult info = cli({"info", set});
        EXPECT_FALSE(hasControlBytes(info.out)) << info.out;
        EXPECT_TRUE(fs::is_empty(m_dir.file("back")));
        // Where "../evil" with its stored extension would land if it were joined to the folder
        // "back" as it stands.
        EXPECT_FALSE(fs::exists(m_dir.file("evil.txt")));
        // The marker depends on the name's length alone, so two names of equal length would
        // otherwise meet each other's files.
        fs::remove_all(m_dir.file("set"));
        fs::remove_all(m_dir.file("in"));
    }
}

TEST_F(CliSafety, AnEmptyPasswordForAScrambledSetIsAWrongPassword)
{
    const std::string src = source("in/s.bin", "secret stuff");
    ASSERT_EQ(0, cli({"pack", src, "--crypt-only"}, withPassword("pw")).exitCode);
    // Standard input is there but holds no bytes, so --password-stdin reads an empty password.
    ProcessOptions empty;
    empty.input = "";
    for (const std::string command : {"extract", "verify"}) {
        const ProcessResult result = cli({command, m_dir.file("in/s.exe"), "--password-stdin"}, empty);
        EXPECT_EQ(3, result.exitCode) << command << ": " << result.err;
    }
    // The same empty password by the other way, withPassword, has to end in the same status.
    EXPECT_EQ(3, cli({"extract", m_dir.file("in/s.exe")}, withPassword("")).exitCode);
}

TEST_F(CliSafety, SourcesThatCannotBePackedSayWhy)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Windows has no sockets in the file system: Wine shows none to the program";
    // A socket is there and is no folder, but nobody can open it to read.
    const std::string socketPath = m_dir.file("sock.bin");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. "Less than" keeps one byte for the closing zero, which
    // address{} has already put there.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // bind is what creates the socket's entry in the file system; nobody needs to listen on it.
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    const ProcessResult result = cli({"pack", socketPath, "--crypt-only"}, withPassword("pw"));
    ::close(fd);
    EXPECT_EQ(1, result.exitCode);
    // Found at 0, so nothing is printed ahead of the message.
    EXPECT_EQ(0u, result.err.find("farrowdeck-cli: " + socketPath + ": not a regular file: the set's header holds "
                                  "the file's size"))
        << result.err;
}

TEST_F(CliSafety, AMissingSelfExtractorIsToldWithoutRawControlBytes)
{
    // The program alone in a folder, without the stub it ships with.
    fs::create_directories(m_dir.file("lonely"));
    // The stub is looked for beside the running program, so a copy in a folder of its own finds
    // none.
    const std::string copy = m_dir.file("lonely/farrowdeck-cli");
    fs::copy_file(FARROWDECK_CLI, copy);
    fs::permissions(copy, fs::perms::owner_all);
    const std::string src = source("in/x.bin", "x");
    ProcessOptions options = withPassword("pw");
    const ProcessResult result = runProcess({copy, "pack", src, "--crypt-only"}, options);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("Fatal error : cannot find " + m_dir.file("lonely/stubW/")))
        << result.err;
    EXPECT_FALSE(hasControlBytes(result.err)) << result.err;
}

// The command line asked for a password on a terminal of its own (a pseudo
// terminal), then stopped by `signal` while echo is off.
class PromptSignal : public CliFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PromptSignal, LeavesTheTerminalEchoingAgain)
{
    const std::string src = source("in/p.bin", "payload");
    int master = -1;
    int slave = -1;
    // The test reads the prompt at the master side and keeps its own slave descriptor open, to ask
    // for the terminal's settings after the child has died.
    ASSERT_EQ(0, ::openpty(&master, &slave, nullptr, nullptr, nullptr));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // setsid comes first because only a session leader can take a controlling terminal. The
    // password variable is removed so that the program has to prompt. _exit skips the test
    // program's own exit handlers if execl fails.
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        // An ignored signal stays ignored across exec; under nohup, say, SIGHUP would not end the
        // program.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(s, SIG_DFL);
        ::unsetenv("FARROWDECK_PASSWORD");
        ::execl(FARROWDECK_CLI, FARROWDECK_CLI, "pack", src.c_str(), "--crypt-only", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait for the prompt.
    std::string seen;
    // At most 100 waits of 100 ms, about ten seconds. The prompt may come in pieces, so they are
    // joined before searching.
    for (int i = 0; i < 100 && seen.find("Password (typing is not shown): ") == std::string::npos; ++i) {
        pollfd poll{master, POLLIN, 0};
        if (::poll(&poll, 1, 100) > 0) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0)
                seen.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ASSERT_NE(std::string::npos, seen.find("Password (typing is not shown): ")) << seen;
    termios during{};
    ASSERT_EQ(0, ::tcgetattr(slave, &during));
    EXPECT_EQ(0u, during.c_lflag & ECHO) << "the password is not echoed";

    ::kill(child, GetParam());
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // The program must die of the signal itself, after putting the terminal back; an exit code of
    // its own would hide from a shell what ended it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    termios after{};
    ASSERT_EQ(0, ::tcgetattr(slave, &after));
    EXPECT_NE(0u, after.c_lflag & ECHO);
    ::close(master);
    ::close(slave);
    EXPECT_FALSE(fs::exists(m_dir.file("in/p.exe")));
}

// Names the cases INT, TERM, HUP and QUIT instead of by index.
INSTANTIATE_TEST_SUITE_P(Signals, PromptSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace farrowdeck::test
