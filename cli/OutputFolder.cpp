#include "cli/OutputFolder.h"

#include "cli/CliError.h"
#include "platform/File.h"
#include "platform/SetIo.h"

namespace farrowdeck::cli {
namespace {

// `path` without its trailing separators (a root stays as it is).
std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && io::isSeparator(path.back()))
        path.pop_back();
    return path;
}

// The folder above `path`; empty when the path has no folder part.
std::string parentOf(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 0 && !io::isSeparator(path[end - 1]))
        --end;
    return end == 0 ? std::string() : withoutTrailingSeparators(path.substr(0, end));
}

}  // namespace

OutputFolder::OutputFolder(const std::string& folder)
{
    const std::string target = withoutTrailingSeparators(folder);
    if (platform::pathInfo(target).isDirectory)
        return;
    // The names that are missing now are the ones this run makes.
    std::vector<std::string> missing;
    for (std::string at = target; !at.empty() && !platform::entryExists(at); at = parentOf(at)) {
        if (!missing.empty() && missing.back() == at)
            break;
        missing.push_back(at);
    }
    std::error_code error;
    const bool made = platform::makeFolders(target, error);
    for (const std::string& path : missing)
        if (platform::pathInfo(path).isDirectory)
            m_made.push_back(path);
    if (!made) {
        removeMade();  // no destructor runs after a throwing constructor
        throw CliError(ExitIo, folder + ": cannot make the output folder: " + error.message());
    }
}

OutputFolder::~OutputFolder()
{
    removeMade();
}

void OutputFolder::removeMade()
{
    for (const std::string& path : m_made) {
        std::error_code ignored;
        platform::removeEmptyFolder(path, ignored);
    }
    m_made.clear();
}

}  // namespace farrowdeck::cli
