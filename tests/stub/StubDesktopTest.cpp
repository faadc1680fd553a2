// The Linux stub started as a file manager starts it: no terminal (setsid,
// standard input and error not one), a display, no argument. Fake zenity,
// kdialog and terminal programs on PATH, written here, note how they were
// started and answer as the person would.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int WrongPassword = 3;
constexpr int OutputExists = 6;
constexpr int Cancelled = 130;

// A dialog program: one line per start in $FAKE_LOG, its name and each
// argument in brackets, and whether the password variable reached it. The
// password dialogs print $FAKE_ANSWER (none: Cancel); a question is
// answered by $FAKE_YES (0: yes).
constexpr char FakeDialog[] = R"(#!/bin/sh
{ printf '%s' "${0##*/}"; for a; do printf ' [%s]' "$a"; done
  [ -z "${FARROWDECK_PASSWORD+set}" ] || printf ' PASSWORD-SEEN'; echo; } >> "$FAKE_LOG"
case "$1" in
--entry|--password) [ -n "$FAKE_ANSWER" ] || exit 1; printf '%s\n' "$FAKE_ANSWER" ;;
--question|--yesno) exit "${FAKE_YES:-1}" ;;
esac
exit 0
)";

// A terminal window: notes its arguments and runs the command after its
// -e (or --) in a pseudo-terminal, typing $PTY_ANSWERS.
constexpr char FakeTerminal[] = R"(#!/bin/sh
{ printf '%s' "${0##*/}"; for a; do printf ' [%s]' "$a"; done
  [ -z "${FARROWDECK_PASSWORD+set}" ] || printf ' PASSWORD-SEEN'; echo; } >> "$FAKE_LOG"
shift
exec )" FD_PYTHON3 " " FD_PTY_RUN R"( "$FAKE_TRANSCRIPT" "$@"
)";

// A terminal that reads a lone command after its -e as a command line,
// split at blanks, as some do; more words it runs as they are.
constexpr char SplittingTerminal[] = R"(#!/bin/sh
{ printf '%s' "${0##*/}"; for a; do printf ' [%s]' "$a"; done; echo; } >> "$FAKE_LOG"
shift
if [ $# -eq 1 ]; then set -f; set -- $1; fi
exec )" FD_PYTHON3 " " FD_PTY_RUN R"( "$FAKE_TRANSCRIPT" "$@"
)";

class StubDesktop : public StubFixture {
protected:
    std::string bin() const { return m_dir.path() + "/bin"; }
    std::string log() const { return m_dir.path() + "/log"; }
    std::string transcript() const { return m_dir.path() + "/transcript"; }

    void install(const std::string& name, const char* script)
    {
        fs::create_directories(bin());
        writeFile(bin() + "/" + name, script);
        ::chmod((bin() + "/" + name).c_str(), 0755);
    }

    // The set started with no terminal and no argument unless given.
    ProcessResult start(const std::string& file0, ProcessOptions options, const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv{"/usr/bin/setsid", "-w", file0};
        argv.insert(argv.end(), args.begin(), args.end());
        return launch(argv, options);
    }

    // The set started as a launcher that closes standard input and output
    // starts it.
    ProcessResult startClosed(const std::string& file0, ProcessOptions options)
    {
        return launch({"/usr/bin/setsid", "-w", "/bin/sh", "-c", "exec \"$0\" <&- >&-", file0}, options);
    }

    ProcessResult launch(const std::vector<std::string>& argv, ProcessOptions options)
    {
        options.environment["DISPLAY"] = ":97";
        options.environment["PATH"] = bin();
        options.environment["FAKE_LOG"] = log();
        options.environment["FAKE_TRANSCRIPT"] = transcript();
        if (options.environment.count("FARROWDECK_PASSWORD") == 0)
            options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
        options.unsetEnvironment.push_back("WAYLAND_DISPLAY");
        options.unsetEnvironment.push_back("FARROWDECK_IN_TERMINAL");
        return runProcess(argv, options);
    }

    std::string logged() const { return fs::exists(log()) ? readFile(log()) : std::string(); }
};

ProcessOptions answering(const std::string& answer)
{
    ProcessOptions options;
    options.environment["FAKE_ANSWER"] = answer;
    return options;
}

TEST_F(StubDesktop, ZenityAsksForThePasswordAndShowsTheEnd)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "right horse", CryptOnly);
    install("zenity", FakeDialog);
    install("kdialog", FakeDialog);  // zenity comes first

    const ProcessResult result = start(set.file0, answering("right horse"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/report.txt"), "report");
    const std::string written = setFolder() + "/report.txt";
    EXPECT_EQ(logged(), "zenity [--entry] [--hide-text] [--text] [Password (typing is not shown): ]\n"
                        "zenity [--info] [--no-markup] [--text] [Wrote " + written + "]\n");
    EXPECT_EQ(logged().find("right horse"), std::string::npos);
}

// With standard input closed the set's own file takes its number, and the
// dialog's pipe may then get standard output's: the answer still comes back.
TEST_F(StubDesktop, ADialogAnswersWhenStandardStreamsAreClosed)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "right horse", CryptOnly);
    install("zenity", FakeDialog);
    const ProcessResult result = startClosed(set.file0, answering("right horse"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(fs::exists(setFolder() + "/report.txt")) << logged();
    EXPECT_EQ(readFile(setFolder() + "/report.txt"), "report");
    EXPECT_EQ(logged(), "zenity [--entry] [--hide-text] [--text] [Password (typing is not shown): ]\n"
                        "zenity [--info] [--no-markup] [--text] [Wrote " + setFolder() + "/report.txt]\n");
}

// A closed standard stream lends its number to no file of the run: closed
// standard input reads as an empty one, not as the set's own bytes.
TEST_F(StubDesktop, AClosedStandardInputIsAnEmptyOne)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "pw", CryptOnly);
    ProcessOptions options;
    options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    const ProcessResult empty = runProcess({"/bin/sh", "-c", "exec \"$0\" --password-stdin </dev/null", set.file0},
                                           options);
    const ProcessResult closed = runProcess({"/bin/sh", "-c", "exec \"$0\" --password-stdin <&-", set.file0}, options);
    EXPECT_EQ(closed.exitCode, empty.exitCode);
    EXPECT_EQ(closed.err, empty.err);
    EXPECT_EQ(closed.err.find("too long"), std::string::npos) << closed.err;
    EXPECT_FALSE(fs::exists(setFolder() + "/report.txt"));
}

TEST_F(StubDesktop, WrongPasswordsAreToldInTheNextDialogAndTheFailureAtTheEnd)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "right horse", CryptOnly);
    install("zenity", FakeDialog);
    const ProcessResult result = start(set.file0, answering("wrong horse"));
    EXPECT_EQ(result.exitCode, WrongPassword);
    EXPECT_FALSE(fs::exists(setFolder() + "/report.txt"));
    const std::string retry = "zenity [--entry] [--hide-text] [--text] [Wrong password, try again\n"
                              "Password (typing is not shown): ]\n";
    EXPECT_EQ(logged(), "zenity [--entry] [--hide-text] [--text] [Password (typing is not shown): ]\n" + retry + retry +
                            "zenity [--error] [--no-markup] [--text] [Wrong password\nNothing was written.]\n");
}

TEST_F(StubDesktop, CancellingThePasswordStopsTheRunQuietly)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "pw", CryptOnly);
    install("zenity", FakeDialog);
    const ProcessResult result = start(set.file0, answering(""));
    EXPECT_EQ(result.exitCode, Cancelled);
    EXPECT_EQ(folderEntries(setFolder()), (std::vector<std::string>{"report.exe", "report.sha256"}));
    EXPECT_EQ(logged(), "zenity [--entry] [--hide-text] [--text] [Password (typing is not shown): ]\n");
}

TEST_F(StubDesktop, KdialogStandsInWithoutZenity)
{
    const PackedSet set = pack("plain.txt", "plain", "pw", 102'400);
    install("kdialog", FakeDialog);
    install("x-terminal-emulator", FakeTerminal);  // a dialog program comes first
    const ProcessResult result = start(set.file0, answering("pw"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/plain.txt"), "plain");
    EXPECT_EQ(logged(), "kdialog [--password] [Password (typing is not shown): ]\n"
                        "kdialog [--msgbox] [Wrote " + setFolder() + "/plain.txt]\n");
}

TEST_F(StubDesktop, ReplaceAnsweredNoKeepsTheFile)
{
    const PackedSet set = pack("plain.txt", "new", "", 102'400);
    writeFile(setFolder() + "/plain.txt", "old");
    install("zenity", FakeDialog);
    const ProcessResult result = start(set.file0, ProcessOptions{});
    EXPECT_EQ(result.exitCode, OutputExists);
    EXPECT_EQ(readFile(setFolder() + "/plain.txt"), "old");
    const std::string path = setFolder() + "/plain.txt";
    EXPECT_EQ(logged(), "zenity [--question] [--no-markup] [--text] [" + path + " exists. Replace it? [y/N] ]\n"
                        "zenity [--error] [--no-markup] [--text] [" + path + " exists and was not replaced\n"
                        "Nothing was written.]\n");

    ProcessOptions yes;
    yes.environment["FAKE_YES"] = "0";
    EXPECT_EQ(start(set.file0, yes).exitCode, 0);
    EXPECT_EQ(readFile(setFolder() + "/plain.txt"), "new");
}

// A password in the environment is taken, and no dialog program sees it.
TEST_F(StubDesktop, ThePasswordVariableReachesNoOtherProgram)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "pw", CryptOnly);
    install("zenity", FakeDialog);
    ProcessResult result = start(set.file0, withPassword("pw"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(logged(), "zenity [--info] [--no-markup] [--text] [Wrote " + setFolder() + "/report.txt]\n");
}

// Without a dialog program it starts itself in a terminal window, by its
// path as one argument, and waits for Enter there; the window's run does
// not start another.
TEST_F(StubDesktop, WithoutADialogProgramItRunsInATerminalWindow)
{
    m_encrypt = true;
    fs::create_directories(setFolder() + "/a 'quoted' $(name)");
    const PackedSet set = pack("report.txt", "report", "pw", CryptOnly);
    const std::string file0 = setFolder() + "/a 'quoted' $(name)/report.exe";
    fs::rename(set.file0, file0);
    fs::rename(setFolder() + "/report.sha256", setFolder() + "/a 'quoted' $(name)/report.sha256");
    install("x-terminal-emulator", FakeTerminal);
    install("xterm", FakeTerminal);
    ProcessOptions options = withPassword("pw");  // not passed on
    options.environment["PTY_ANSWERS"] = "wrong\npw";
    const ProcessResult result = start(file0, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/a 'quoted' $(name)/report.txt"), "report");
    EXPECT_EQ(logged(), "x-terminal-emulator [-e] [/bin/sh] [-c] [exec \"$FARROWDECK_IN_TERMINAL\"]\n");
    const std::string shown = readFile(transcript());
    EXPECT_NE(shown.find("Wrong password, try again"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Wrote " + setFolder() + "/a 'quoted' $(name)/report.txt"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Press Enter to close this window."), std::string::npos) << shown;
}

// A path of plain characters is the terminal's command itself; any other
// reaches the terminal through the environment, so that a terminal that
// splits a lone command never starts a file named by part of the path.
TEST_F(StubDesktop, ATerminalThatSplitsItsCommandStillStartsTheSet)
{
    const PackedSet set = pack("plain.txt", "plain", "", 102'400);
    install("konsole", SplittingTerminal);
    const std::string decoyMark = m_dir.path() + "/decoy-ran";
    writeFile(setFolder() + "/two", "#!/bin/sh\n: > '" + decoyMark + "'\n");
    ::chmod((setFolder() + "/two").c_str(), 0755);
    fs::create_directories(setFolder() + "/two words");
    const std::string file0 = setFolder() + "/two words/plain.exe";
    fs::rename(set.file0, file0);
    ProcessOptions options;
    options.environment["PTY_ANSWERS"] = "\n";
    ProcessResult result = start(file0, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists(decoyMark)) << "a file named by part of the path ran";
    ASSERT_TRUE(fs::exists(setFolder() + "/two words/plain.txt"));
    EXPECT_EQ(readFile(setFolder() + "/two words/plain.txt"), "plain");
    EXPECT_EQ(logged(), "konsole [-e] [/bin/sh] [-c] [exec \"$FARROWDECK_IN_TERMINAL\"]\n");

    fs::remove(log());
    fs::remove(setFolder() + "/two words/plain.txt");
    const std::string plain = setFolder() + "/plain-1.exe";
    fs::rename(file0, plain);
    result = start(plain, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(setFolder() + "/plain.txt"), "plain");
    EXPECT_EQ(logged(), "konsole [-e] [" + plain + "]\n");
}

TEST_F(StubDesktop, GnomeTerminalTakesTheCommandAfterDoubleDash)
{
    const PackedSet set = pack("plain.txt", "plain", "", 102'400);
    install("gnome-terminal", FakeTerminal);
    const ProcessResult result = start(set.file0, ProcessOptions{});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(logged(), "gnome-terminal [--] [" + set.file0 + "]\n");
    EXPECT_NE(readFile(transcript()).find("Press Enter to close this window."), std::string::npos);
}

// Where none of that applies the stub does what it does in a script.
TEST_F(StubDesktop, OtherwiseTheConsoleRulesHold)
{
    m_encrypt = true;
    const PackedSet set = pack("report.txt", "report", "pw", CryptOnly);
    const std::string refusal =
        "This archive is protected by a password: give it with --password-stdin or in FARROWDECK_PASSWORD\n"
        "Nothing was written.\n";
    {
        SCOPED_TRACE("no dialog program, no terminal");
        fs::create_directories(bin());
        const ProcessResult result = start(set.file0, ProcessOptions{});
        EXPECT_EQ(result.exitCode, WrongPassword);
        EXPECT_EQ(result.err, refusal);
    }
    install("zenity", FakeDialog);
    install("xterm", FakeTerminal);
    {
        SCOPED_TRACE("an argument: a command line");
        const ProcessResult result = start(set.file0, answering("pw"), {"-o", outFolder()});
        EXPECT_EQ(result.exitCode, WrongPassword);
        EXPECT_EQ(result.err, refusal);
    }
    {
        SCOPED_TRACE("no display");
        ProcessOptions options = answering("pw");
        options.environment["DISPLAY"] = "";
        options.environment["PATH"] = bin();
        const ProcessResult result = runStub(set.file0, {}, options);
        EXPECT_EQ(result.exitCode, WrongPassword);
        EXPECT_EQ(result.err, refusal);
    }
    {
        SCOPED_TRACE("started in its terminal window already");
        ProcessOptions options = answering("pw");
        options.environment["FARROWDECK_IN_TERMINAL"] = "1";
        options.environment["DISPLAY"] = ":97";
        options.environment["PATH"] = bin();
        const ProcessResult result = runStub(set.file0, {}, options);
        EXPECT_EQ(result.exitCode, WrongPassword);
        EXPECT_EQ(result.err, refusal);
    }
    EXPECT_EQ(logged(), "");
}

}  // namespace
}  // namespace farrowdeck::test
