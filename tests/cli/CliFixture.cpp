#include "cli/CliFixture.h"

#include <algorithm>
#include <filesystem>

namespace farrowdeck::test {

ProcessResult CliFixture::cli(const std::vector<std::string>& args, ProcessOptions options) const
{
    std::vector<std::string> argv{FARROWDECK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    return runProcess(argv, options);
}

std::string CliFixture::source(const std::string& name, const std::string& bytes) const
{
    const std::string path = m_dir.file(name);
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
