/*
 * Works out a job's numbers: the split size in bytes, the header length, the payload size and the
 * number of files. fillJobFigures does most of it and raises PackError at the first rule broken.
 * Its steps build on each other: the header and payload sizes must be known before the split size
 * can be judged and the files counted. It expects the job's mode, split size, stub system and
 * application folder to be set already.
 */
#include "pack/JobRules.h"

#include <cmath>
#include <limits>

#include "pack/PackError.h"
#include "format/Conventions.h"
#include "pack/SetFiles.h"
#include "format/Header.h"
#include "format/Sealed.h"
#include "format/SetNames.h"
#include "pack/SealedStream.h"
#include "platform/File.h"
#include "pack/FileRoutines.h"
#include "support/PathPieces.h"
#include "support/SizeText.h"

namespace farrowdeck {

std::int64_t customSplitSize(long double value, SizeUnit unit)
{
    // Unit value 0 means a factor of 1024 and each step up multiplies by 1024 again: 1.5 with unit
    // value 1 is 1.5 * 1048576 = 1572864 bytes.
    long double factor = 1024.0L;
    for (int i = 0; i < static_cast<int>(unit); ++i)
        factor *= 1024.0L;
    const long double bytes = std::nearbyintl(value * factor);
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr long double limit = 9223372036854775808.0L;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. Negative sizes in range pass here.
    if (!(bytes < limit && bytes >= -limit))
        throw PackError("Invalid floating point operation");
    return static_cast<std::int64_t>(bytes);
}

std::string noSourceFileMessage(const std::string& path)
{
    if (platform::pathInfo(path).isDirectory)
        return path + " is a folder; give the file to pack";
    return "File not found : " + path;
}

std::int64_t archiveHeaderLength(const std::string& extension, const std::string& password,
                                 const std::string& baseName)
{
    return static_cast<std::int64_t>(format::MinHeaderLength + extension.size() + password.size() +
                                     baseName.size());
}

void fillJobFigures(SplitJob& job, const std::string& sourcePath, const std::string& password)
{
    if (!FileExistsNotDir(sourcePath))
        throw PackError(noSourceFileMessage(sourcePath));
    if (password.size() > format::MaxPasswordLength)
        throw PackError(std::string(format::PasswordTooLong) + " (this one has " + std::to_string(password.size()) +
                           ")");
    // The job is written from here on, so an exception raised further down leaves it partly
    // filled.
    job.sourcePath = sourcePath;
    job.baseName = baseNamePart(sourcePath);

    const std::string stubPath = job.appFolder + stubRelativePath(job.stubSystem);
    if (!FileExistsNotDir(stubPath))
        throw PackError("Fatal error : cannot find \r" + stubPath);
    const std::int64_t stubSize = GetFileSize64(stubPath);
    if (stubSize < 0)
        throw PackError("Fatal error : cannot read \r" + stubPath);
    if (job.encrypt && password.empty())
        throw PackError("An encrypted set needs a password");
    // The strong header has a fixed length; the classic one grows with the extension, password and
    // base name, counted in bytes.
    job.headerSize = stubSize + (job.encrypt ? static_cast<std::int64_t>(format::sealed::HeaderLength)
                                             : archiveHeaderLength(extensionPart(sourcePath), password, job.baseName));

    // Opened, not only looked at: a source that exists but cannot be read
    // is told now, with the system's reason.
    std::error_code error;
    platform::File source = platform::File::openRegularRead(sourcePath, error);
    job.fileSize = source.isOpen() ? source.size(error) : -1;
    if (job.fileSize < 0)
        throw PackError("Cannot read " + sourcePath + ": " + error.message());
    job.payloadSize = job.encrypt ? sealedStreamLength(job.fileSize, job.baseName, extensionPart(sourcePath))
                                  : job.fileSize;
    job.remaining = job.payloadSize + job.headerSize;
    // Reset so that a crypt-only job does not keep a count from earlier use.
    job.partCount = 0;
    if (job.cryptOnly) {
        checkSetNames(job);
        return;
    }
    // A split size equal to the header size passes; one byte less is refused. This also stops
    // negative sizes from customSplitSize before the count is made.
    if (job.splitSize < job.headerSize)
        throw PackError("Minimum split size is " + FormatFileSize(job.headerSize));
    const std::int64_t files = format::setFileCount(job.headerSize, job.payloadSize, job.splitSize);
    // Tested while still 64 bits wide, because partCount is an int32 and the cast below must not
    // cut the count short.
    if (files < 0 || files > std::numeric_limits<std::int32_t>::max())
        throw PackError("The split size is too small: the set would need more than " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()) + " files");
    job.partCount = static_cast<std::int32_t>(files);
    checkSetNames(job);
}

std::string outputPathFor(const std::string& folder, const std::string& baseName, const std::string& extension)
{
    // The source's extension only feeds the stem; the path ends in ProgramExtension whatever the
    // source was.
    return folder + separatorAfter(folder) + setStemFor(baseName, extension) + format::ProgramExtension;
}

}  // namespace farrowdeck
