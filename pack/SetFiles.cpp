#include "pack/SetFiles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "format/Header.h"
#include "format/ChecksumLine.h"
#include "pack/PackError.h"
#include "read/SetReader.h"
#include "platform/File.h"
#include "platform/SetIo.h"
#include "support/PathPieces.h"
#include "format/SetNames.h"

namespace farrowdeck {

std::string partPathFor(const std::string& outputPath, std::int64_t n)
{
    const std::string stem = stemPart(outputPath);
    // The 24 spare bytes hold the dot, the digits of any 64-bit number (at most 19, and a sign)
    // and the closing null.
    std::string path(stem.size() + 24, '\0');
    const int length = format::partFilePath(path.data(), path.size(), stem.c_str(), n);
    // A negative length means the path could not be built; the caller then gets an empty string.
    path.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return path;
}

std::string checksumPathFor(const std::string& outputPath)
{
    const std::string stem = stemPart(outputPath);
    std::string path(stem.size() + sizeof format::ChecksumExtension, '\0');
    const int length = format::checksumFilePath(path.data(), path.size(), stem.c_str());
    path.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return path;
}

std::vector<std::string> setFilePaths(const SplitJob& job)
{
    // The order matters to callers: the run takes the last entry as the checksum file and the ones
    // before it as the files to list in it.
    std::vector<std::string> paths{job.outputPath};
    // File 0 is already in the list, so a partCount of 3 adds parts 1 and 2, while 1, or the 0 of
    // a crypt-only job, adds none.
    for (std::int32_t n = 1; n < job.partCount; ++n)
        paths.push_back(partPathFor(job.outputPath, n));
    if (job.writeChecksums)
        paths.push_back(checksumPathFor(job.outputPath));
    return paths;
}

std::vector<std::string> setNamePaths(const SplitJob& job)
{
    std::vector<std::string> paths = setFilePaths(job);
    // Added only when setFilePaths left it out, so the name stands in the list exactly once.
    if (!job.writeChecksums)
        paths.push_back(checksumPathFor(job.outputPath));
    return paths;
}

ProtectedSetFile protectedSetFile(const SplitJob& job)
{
    // Both stubs ship beside the program; neither may be written over.
    const std::string stubs[] = {job.appFolder + WindowsStubRelativePath, job.appFolder + LinuxStubRelativePath};
    // The first match ends the search. Both stubs are compared whatever system the job is for,
    // since a set for one could still land on the other's stub.
    for (const std::string& path : setNamePaths(job)) {
        if (platform::sameFile(path, job.sourcePath))
            return {path, "is the source file itself"};
        for (const std::string& stub : stubs)
            if (platform::sameFile(path, stub))
                return {path, "is the self-extractor that every set begins with"};
    }
    return {};
}

std::vector<std::string> existingSetFiles(const SplitJob& job)
{
    std::vector<std::string> existing;
    for (const std::string& path : setNamePaths(job)) {
        if (platform::entryExists(path))
            existing.push_back(path);
    }
    return existing;
}

namespace {

std::string printableFileName(const std::string& path)
{
    std::string shown(4 * io::PathCapacity + 1, '\0');
    reader::printableFileName(path.c_str(), shown.data(), shown.size());
    // The buffer is larger than the text; cutting it at the first null keeps stray nulls out of
    // the messages built from it.
    shown.resize(std::strlen(shown.c_str()));
    return shown;
}

}  // namespace

std::string setStemFor(const std::string& baseName, const std::string& extension)
{
    const auto visible = [](const std::string& name) {
        return name.substr(std::min(name.find_first_not_of('.'), name.size()));
    };
    std::string stem = visible(baseName);
    if (stem.empty())
        stem = visible(extension);
    return stem.empty() ? baseName : stem;
}

void checkSetNames(const SplitJob& job)
{
    const std::string name = fileNamePart(job.sourcePath);
    const std::string shown = printableFileName(job.sourcePath);
    if (!reader::nameIsSafe(name.data(), name.size(), reader::NameRules::Posix))
        throw PackError("Cannot pack \"" + shown +
                           "\": its name holds control characters or text direction controls, and no reader of a set "
                           "would write that name (rename the file first)");
    if (job.stubSystem == StubSystem::Windows &&
        !reader::nameIsSafe(name.data(), name.size(), reader::NameRules::Windows))
        throw PackError("Cannot pack \"" + shown +
                           "\" for Windows: Windows cannot hold that name (one of < > : \" \\ | ? *, a dot or a "
                           "space at its end, or a device name such as CON), so the set's program would refuse it "
                           "(rename the file, or pack it for Linux)");
    // The stem comes from the base name, wherever the set goes; the names
    // are measured as the system will be asked for them.
    const std::string file0 = setStemFor(job.baseName, extensionPart(job.sourcePath)) + format::ProgramExtension;
    std::vector<std::string> names{file0};
    if (job.partCount > 1)
        names.push_back(fileNamePart(partPathFor(file0, job.partCount - 1)));
    names.push_back(fileNamePart(checksumPathFor(file0)));
    for (const std::string& setName : names) {
        if (io::nameFits(setName.data(), setName.size()))
            continue;
        char reason[192];
        io::describe(io::lastError(), reason, sizeof reason);
        throw PackError("Cannot pack \"" + shown + "\": its set would have a file named \"" +
                           printableFileName(setName) + "\", " + std::to_string(setName.size()) +
                           " bytes long, and this system refuses that name (" + reason +
                           "); shorten the file's name");
    }
}

namespace {

// The header of `path` when it begins with the very bytes of `stubPath`.
std::int32_t countAfterStub(const std::string& path, const std::string& stubPath)
{
    std::error_code error;
    platform::File stub = platform::File::openRegularRead(stubPath, error);
    platform::File set = platform::File::openRegularRead(path, error);
    if (!stub.isOpen() || !set.isOpen())
        return -2;
    const std::int64_t stubLength = stub.size(error);
    // An empty stub would match any file, and the upper bound of 64 MiB limits the two buffers
    // allocated below.
    if (stubLength <= 0 || stubLength > (std::int64_t{1} << 26))
        return -2;
    const auto length = static_cast<std::size_t>(stubLength);
    std::vector<std::uint8_t> expected(length);
    // One read takes in the stub's bytes and the longest header that can follow them.
    std::vector<std::uint8_t> found(length + format::MaxHeaderLength);
    if (stub.read(expected.data(), stubLength, error) != stubLength)
        return -2;
    const std::int64_t got = set.read(found.data(), static_cast<std::int64_t>(found.size()), error);
    // A file shorter than the buffer is fine as long as it covers the stub; the header parser is
    // then told how many bytes really follow.
    if (got < stubLength || !std::equal(expected.begin(), expected.end(), found.begin()))
        return -2;
    format::ArchiveHeader header;
    std::size_t consumed = 0;
    if (format::parseHeader(found.data() + length, static_cast<std::size_t>(got) - length, &header, &consumed) !=
        format::ParseStatus::Ok)
        return -2;
    // A set written with a partCount of 3 stores 2 here, and a crypt-only one, with a partCount of
    // 0, stores -1.
    return header.partFileCount;
}

}  // namespace

std::int32_t storedPartFileCount(const std::string& path, const std::string& stubPath)
{
    const auto reader = std::make_unique<reader::SetReader>();
    reader::ReadError error;
    // The reader's own check comes first; comparing with the stub is the fallback for a file it
    // does not open. A result of -2 or -1 makes the run's loop over old parts do nothing.
    if (reader::openSet(reader.get(), path.c_str(), &error) != reader::Status::Ok)
        return countAfterStub(path, stubPath);
    const std::int32_t count = reader->info.header.partFileCount;
    reader::closeSet(reader.get());
    return count;
}

}  // namespace farrowdeck
