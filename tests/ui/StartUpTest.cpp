// The window program before its window: the command line and the display
// are settled before Qt starts, so that neither a missing display nor an
// unknown option ends in Qt's abort. The real program is run for what a
// user sees; the argument reading is checked on its own for the cases a
// running window would not show.

#include "app/StartUp.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace farrowdeck {
namespace {

TEST(StartUp, TheProgramSaysWhatItNeedsInsteadOfAborting)
{
    const test::TempDir home;
    const std::string noDisplay = "farrowdeck: the window needs a graphical display, and there is none";
    const std::string usage = "farrowdeck: unknown option --bogus\nUsage: farrowdeck [FILE]\n"
                              "Try 'farrowdeck --help'.\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;  // on top of one without any display
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;  // the start of standard output
        std::string err;  // the start of standard error
    };
    const Case cases[] = {
        {"no display at all", {}, {}, 1, "", noDisplay},
        {"no display, a file to pack", {}, {home.file("report.pdf")}, 1, "", noDisplay},
        {"xcb asked for, only a Wayland display", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {}, 1, "", noDisplay},
        {"Wayland then X asked for, neither there", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, 1, "", noDisplay},
        {"an unknown option without a display", {}, {"--bogus"}, 2, "", usage},
        {"an unknown option with a display", {{"QT_QPA_PLATFORM", "offscreen"}}, {"--bogus", "file"}, 2, "", usage},
        {"help without a display", {}, {"--help"}, 0, "Usage: farrowdeck [FILE]\n", ""},
        {"help wins over a wrong option", {}, {"--bogus", "-h"}, 0, "Usage: farrowdeck [FILE]\n", ""},
        {"version without a display", {}, {"--version"}, 0, "farrowdeck " FD_PROJECT_VERSION "\n", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::ProcessOptions options;
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"};
        options.environment = row.environment;
        options.environment["HOME"] = home.path();
        std::vector<std::string> argv{FD_WINDOW_PROGRAM};
        argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
        const test::ProcessResult result = test::runProcess(argv, options);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_EQ(result.out.substr(0, row.out.size()), row.out) << result.out;
        EXPECT_EQ(result.err.substr(0, row.err.size()), row.err) << result.err;
        if (row.out.empty()) {
            EXPECT_EQ(result.out, "");
        }
        if (row.err.empty()) {
            EXPECT_EQ(result.err, "");
        }
        if (row.err == noDisplay) {
            EXPECT_NE(result.err.find("farrowdeck-cli does the same work"), std::string::npos) << result.err;
        }
    }
}

TEST(StartUp, WithADisplayTheWindowStarts)
{
    // Ended by timeout after a few seconds: the program got past the checks
    // and was running its window (offscreen here, as under a real display).
    const test::TempDir home;
    for (const char* platform : {"offscreen", "wayland;offscreen"}) {
        SCOPED_TRACE(platform);
        test::ProcessOptions options;
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.environment = {{"QT_QPA_PLATFORM", platform}, {"HOME", home.path()},
                               {"XDG_CONFIG_HOME", home.file("config")}};
        const test::ProcessResult result =
            test::runProcess({"/usr/bin/timeout", "3", FD_WINDOW_PROGRAM, "--", "-reverse"}, options);
        EXPECT_EQ(result.exitCode, 124) << result.err;
    }
}

TEST(StartUp, ArgumentsAreReadBeforeQt)
{
    using Action = StartRequest::Action;
    struct Case {
        std::vector<const char*> arguments;
        Action action;
        std::vector<std::string> files;
        std::string problem;
    };
    const Case cases[] = {
        {{}, Action::OpenWindow, {}, ""},
        {{"a.txt"}, Action::OpenWindow, {"a.txt"}, ""},
        {{"-"}, Action::OpenWindow, {"-"}, ""},
        {{"--", "-reverse", "--help"}, Action::OpenWindow, {"-reverse", "--help"}, ""},
        {{"-platform", "offscreen"}, Action::WrongUsage, {"offscreen"}, "unknown option -platform"},
        {{"--bogus", "--worse"}, Action::WrongUsage, {}, "unknown option --bogus"},
        {{"--bogus", "--version"}, Action::WrongUsage, {}, "unknown option --bogus"},
        {{"a.txt", "--version"}, Action::ShowVersion, {"a.txt"}, ""},
        {{"--bogus", "--help"}, Action::ShowHelp, {}, ""},
        {{"-h"}, Action::ShowHelp, {}, ""},
    };
    for (const Case& row : cases) {
        std::vector<const char*> argv{"farrowdeck"};
        argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
        std::string line;
        for (const char* argument : row.arguments)
            line += std::string(" ") + argument;
        SCOPED_TRACE("farrowdeck" + line);
        const StartRequest request = readStartArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(request.action, row.action);
        EXPECT_EQ(request.files, row.files);
        EXPECT_EQ(request.problem, row.problem);
    }
}

}  // namespace
}  // namespace farrowdeck
