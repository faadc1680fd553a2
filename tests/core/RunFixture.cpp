/*
 * Sets up a temporary application folder with a stub and an output folder, and prepares jobs from
 * sources written there. The figures come from the same rules the program uses, while
 * headerSizeFor works out the header's size separately for comparison.
 */
#include "core/RunFixture.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "pack/JobRules.h"
#include "support/PathPieces.h"

namespace farrowdeck::test {

void RunFixture::SetUp()
{
    std::filesystem::create_directories(appFolder() + "stubW");
    const std::string stub = appFolder() + WindowsStubRelativePath;
    writeFile(stub, stubBytes());
    ::chmod(stub.c_str(), 0755);
    std::filesystem::create_directories(m_dir.path() + "/out");
}

std::string RunFixture::stubBytes() const
{
    // The literal is split because "\x7fE" would be read as one longer hex escape. Its four bytes
    // count towards StubLength.
    return "\x7f" "ELF" + patternBytes(StubLength - 4, 77);
}

SplitJob RunFixture::prepare(const std::string& name, const std::string& bytes,
                             const std::string& password, bool cryptOnly, std::int64_t splitSize)
{
    const std::string source = m_dir.file(name);
    // The name may contain folders, which must exist before the source is written.
    std::filesystem::create_directories(folderPart(source));
    writeFile(source, bytes);
    SplitJob job;
    job.appFolder = appFolder();
    job.cryptOnly = cryptOnly;
    job.splitSize = splitSize;
    fillJobFigures(job, source, password);
    std::filesystem::create_directories(m_dir.path() + "/out");
    // Needs the base name that fillJobFigures has just set.
    job.outputPath = outputPathFor(m_dir.path() + "/out", job.baseName);
    return job;
}

std::int64_t headerSizeFor(const std::string& name, const std::string& password)
{
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
    const std::string file = name.substr(name.rfind('/') + 1);
    const std::size_t dot = file.rfind('.');
    const std::size_t extension = dot == std::string::npos ? 0 : file.size() - dot;
    const std::size_t base = file.size() - extension;
    return RunFixture::StubLength + 7 + static_cast<std::int64_t>(extension + password.size() + base);
}

std::vector<std::string> RunFixture::outputFolderEntries() const
{
    return folderEntries(m_dir.path() + "/out");
}

}  // namespace farrowdeck::test
