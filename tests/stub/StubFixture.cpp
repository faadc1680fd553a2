/*
 * Builds archive sets in a temporary folder and runs the stub on them as a child process. SetUp()
 * has to come first: it installs both built stubs in an application folder and keeps the bytes of
 * the one m_system names. pack() then sends a source file through the real split run, while
 * craft() and craftRaw() put chosen bytes straight after the kept stub, for archives the run would
 * not make. runStub() and runCli() start the programs with the password variable removed unless
 * the test set it, so the caller's own environment cannot change a result.
 */
#include "stub/StubFixture.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "pack/JobRules.h"
#include "pack/SplitRun.h"
#include "support/PathPieces.h"
#include "format/Keystream.h"

namespace farrowdeck::test {

std::string builtStubPath()
{
    return FD_STUB_PATH;
}

std::string builtWindowsStubPath()
{
    return FD_WINDOWS_STUB_PATH;
}

void StubFixture::SetUp()
{
    namespace fs = std::filesystem;
    fs::create_directories(appFolder() + "stubL");
    fs::create_directories(appFolder() + "stubW");
    fs::create_directories(setFolder());
    fs::create_directories(outFolder());
    fs::create_directories(m_dir.path() + "/src");
    // Both stubs are installed whichever is selected, but m_stubBytes is taken from m_system here
    // and not refreshed, so a later change of m_system would leave pack()'s sizes and craft()'s
    // files on the old stub.
    for (const StubSystem system : {StubSystem::Linux, StubSystem::Windows}) {
        const std::string bytes =
            readFile(system == StubSystem::Linux ? builtStubPath() : builtWindowsStubPath());
        const std::string stub = appFolder() + stubRelativePath(system);
        writeFile(stub, bytes);
        ::chmod(stub.c_str(), 0755);
        if (system == m_system)
            m_stubBytes = bytes;
    }
}

PackedSet StubFixture::pack(const std::string& name, const std::string& bytes, const std::string& password,
                            std::int64_t splitSize)
{
    const std::string source = m_dir.path() + "/src/" + name;
    writeFile(source, bytes);
    SplitJob job;
    job.appFolder = appFolder();
    job.stubSystem = m_system;
    job.signing = m_signing;
    job.encrypt = m_encrypt;
    if (m_encrypt)
        job.kdfLogN = 10;
    // Decided before splitSize is rewritten below, while it can still hold one of the special
    // values.
    job.cryptOnly = splitSize == CryptOnly;
    // Makes file 0's size equal to the stub plus the header: with a stub of 80,000 bytes and a
    // header of 60 the split size becomes 80,060.
    if (splitSize == SplitAtHeaderSize)
        splitSize = static_cast<std::int64_t>(m_stubBytes.size()) +
                    archiveHeaderLength(extensionPart(source), password, baseNamePart(source));
    job.splitSize = job.cryptOnly ? 0 : splitSize;
    // Has to run before the output path is built: baseName, and partCount for the loop below, are
    // not set anywhere else here.
    fillJobFigures(job, source, password);
    job.outputPath = outputPathFor(setFolder(), job.baseName);
    EXPECT_EQ(runSplitJob(job, password, ProgressSink{}), RunOutcome::Completed);

    PackedSet set;
    set.file0 = job.outputPath;
    // partCount includes file 0, so a count of 3 gives the names .1 and .2, and a count of 1
    // leaves parts empty.
    for (int part = 1; part < job.partCount; ++part)
        set.parts.push_back(stemPart(job.outputPath) + "." + std::to_string(part));
    set.job = job;
    return set;
}

std::string StubFixture::craftRaw(const std::string& fileName, const std::string& afterStub)
{
    const std::string path = setFolder() + "/" + fileName;
    writeFile(path, m_stubBytes + afterStub);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string StubFixture::craft(const std::string& fileName, const format::ArchiveHeader& header,
                               const std::string& payload)
{
    return craftRaw(fileName, headerBytes(header) + payload);
}

ProcessResult StubFixture::runStub(const std::string& file0, const std::vector<std::string>& args,
                                   ProcessOptions options)
{
    // Tests for presence, not content: an empty password from withPassword("") still reaches the
    // stub as a set variable.
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    // Without a terminal but on a display the stub would turn to the
    // desktop's dialogs, if the machine running the tests has them.
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (options.environment.count(display) == 0)
            options.unsetEnvironment.push_back(display);
    std::vector<std::string> argv{file0};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, options);
}

format::ArchiveHeader makeHeader(std::int32_t partFileCount, const std::string& baseName,
                                 const std::string& extension, const std::string& password)
{
    format::ArchiveHeader header;
    header.partFileCount = partFileCount;
    // The scrambling works in place, so it gets a copy.
    std::string scrambled = password;
    format::scramblePassword(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
    format::setShortString(header.baseName, baseName.data(), baseName.size());
    format::setShortString(header.extension, extension.data(), extension.size());
    format::setShortString(header.scrambledPassword, scrambled.data(), scrambled.size());
    return header;
}

std::string headerBytes(const format::ArchiveHeader& header)
{
    std::uint8_t bytes[format::MaxHeaderLength];
    const std::size_t length = format::writeHeader(header, bytes, sizeof bytes);
    // Built with an explicit length, since a header may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

ProcessOptions withPassword(const std::string& password)
{
    ProcessOptions options;
    options.environment["FARROWDECK_PASSWORD"] = password;
    return options;
}

// Clears only the password; unlike runStub(), it leaves the display variables as they are.
ProcessResult runCli(const std::vector<std::string>& args, ProcessOptions options)
{
    std::vector<std::string> argv{FD_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    return runProcess(argv, options);
}

// Counts matches that do not overlap, so "aa" stands twice in "aaaa". The search moves on by the
// length of `what`, which therefore must not be empty.
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

}  // namespace farrowdeck::test
