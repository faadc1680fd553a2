/*
 * Turns a program path, arguments and process options into a Wine command line and environment,
 * then hands both to runProcess. Tests that start a process themselves can take the same pieces
 * separately. waitUntilFree goes through the same route repeatedly, naming the file by its Windows
 * path.
 */
#include "stub/WineRunner.h"

#include <unistd.h>

#include <algorithm>

namespace farrowdeck::test {

ProcessOptions wineOptions(ProcessOptions options)
{
    options.environment["WINEPREFIX"] = FD_WINE_PREFIX;
    options.environment["WINEDEBUG"] = "-all";
    // UTF-8 file names on the Linux side, and the English locale's ANSI
    // code page (1252) on the Windows side.
    options.environment["LC_ALL"] = "C.UTF-8";
    options.unsetEnvironment.push_back("DISPLAY");
    options.unsetEnvironment.push_back("WAYLAND_DISPLAY");
    // A password inherited from the shell that runs the tests would otherwise answer for a test
    // that means to give none.
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    return options;
}

std::vector<std::string> wineCommand(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{FD_WINE64, program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ProcessResult runUnderWine(const std::string& program, const std::vector<std::string>& args, ProcessOptions options)
{
    return runProcess(wineCommand(program, args), wineOptions(std::move(options)));
}

std::vector<std::string> wineCommand(const std::string& program)
{
    return {FD_WINE64, program};
}

std::map<std::string, std::string> wineEnvironment()
{
    return {{"WINEPREFIX", FD_WINE_PREFIX}, {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"}};
}

bool waitUntilFree(const std::string& path)
{
    // One hundred sleeps of 100 ms make ten seconds, and the Wine runs add their own time. Any
    // nonzero exit code counts as still open.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (runUnderWine(FD_HOLD_FILE, {"--free", windowsPath(path)}).exitCode == 0)
            return true;
        ::usleep(100'000);
    }
    return false;
}

std::string windowsPath(const std::string& path)
{
    // Expects an absolute path: /tmp/a.txt becomes Z:\tmp\a.txt.
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

}  // namespace farrowdeck::test
