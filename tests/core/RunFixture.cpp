#include "core/RunFixture.h"

#include <filesystem>
#include <sys/stat.h>

#include "archive/JobRules.h"
#include "support/PathPieces.h"

namespace farrowdeck::test {

void RunFixture::SetUp()
{
    std::filesystem::create_directories(appFolder() + "stubW");
    const std::string stub = appFolder() + WindowsStubRelativePath;
    writeFile(stub, stubBytes());
    ::chmod(stub.c_str(), 0755);
}

std::string RunFixture::stubBytes() const
{
    return "\x7f" "ELF" + patternBytes(StubLength - 4, 77);
}

SplitJob RunFixture::prepare(const std::string& name, const std::string& bytes,
                             const std::string& password, bool cryptOnly, std::int64_t splitSize)
{
    const std::string source = m_dir.file(name);
    std::filesystem::create_directories(folderPart(source));
    writeFile(source, bytes);
    SplitJob job;
    job.appFolder = appFolder();
    job.cryptOnly = cryptOnly;
    job.splitSize = splitSize;
    fillJobFigures(job, source, password);
    std::filesystem::create_directories(m_dir.path() + "/out");
    job.outputPath = outputPathFor(m_dir.path() + "/out", job.baseName);
    return job;
}

}  // namespace farrowdeck::test
