/*
 * Runs the program under test, picking the Linux binary or the Windows one under Wine at run time,
 * and writes the source files that tests hand to it.
 */
#include "cli/CliFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#ifdef FD_WINDOWS_CLI
#include "stub/WineRunner.h"
#endif

namespace farrowdeck::test {

bool testingWindowsCli()
{
#ifdef FD_WINDOWS_CLI
    // Only the variable's presence counts: set to 0, it still picks the Windows program.
    return std::getenv("FARROWDECK_TEST_WINDOWS_CLI") != nullptr;
#else
    return false;
#endif
}

std::string missingFileWords()
{
    return testingWindowsCli() ? "File not found" : "No such file or directory";
}

ProcessResult CliFixture::cli(const std::vector<std::string>& args, ProcessOptions options) const
{
#ifdef FD_WINDOWS_CLI
    if (testingWindowsCli())
        return runUnderWine(FD_WINDOWS_CLI, args, options);
#endif
    std::vector<std::string> argv{FARROWDECK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    // A password inherited from the calling shell would otherwise reach tests that expect none;
    // one set through withPassword stays.
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    return runProcess(argv, options);
}

std::string CliFixture::source(const std::string& name, const std::string& bytes) const
{
    const std::string path = m_dir.file(name);
    // Names may hold subfolders: for in/data.bin, the folder in is made before the write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
    return path;
}

ProcessOptions withPassword(const std::string& password)
{
    ProcessOptions options;
    options.environment["FARROWDECK_PASSWORD"] = password;
    return options;
}

}  // namespace farrowdeck::test
