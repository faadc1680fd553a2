#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "archive/SetReader.h"
#include "archive/SetReaderDetail.h"
#include "archive/SetReaderScan.h"

// Rebuilds the source file from a checked set. Built into the stub too:
// C headers and POSIX only.

namespace farrowdeck::reader {

using detail::fail;
using detail::fileNameOf;
using detail::partPath;
using detail::preadAll;

namespace {

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

// What one extraction holds; released on every way out. The temporary file
// is removed unless it was renamed into place.
struct Extraction {
    SetReader* reader;
    const ExtractOptions& options;
    ReadError* error;
    char target[PATH_MAX] = {};
    int out = -1;
    uint8_t* buffer = nullptr;
    uint8_t* stream = nullptr;  // the payload keystream's pattern
    size_t streamLength = 0;
    int64_t done = 0;
    bool kernelCopy = true;

    ~Extraction()
    {
        if (out >= 0)
            close(out);
        if (reader->tempActive) {
            unlink(reader->tempPath);
            reader->tempActive = 0;
        }
        reader->tempPath[0] = '\0';
        free(buffer);
        if (stream)
            memset(stream, 0, format::PayloadPatternCapacity);  // it holds the password
        free(stream);
    }

    Status writeFailed()
    {
        return fail(error, Status::Io, "Cannot write %s: %s", target, strerror(errno));
    }

    bool writeAll(const uint8_t* bytes, size_t count)
    {
        while (count > 0) {
            const ssize_t wrote = write(out, bytes, count);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                return false;
            bytes += wrote;
            count -= static_cast<size_t>(wrote);
        }
        return true;
    }

    // Bytes read, unscrambled and written per system call: whole keystream
    // blocks. Measured with bench/extract_bench.sh: larger calls matter more
    // than cache-sized ones, and beyond two blocks nothing is gained.
    static constexpr size_t RunBlocks = 2;
    static constexpr size_t RunSize = RunBlocks * format::CopyBlockSize;
    // Unscrambled bytes copied in the kernel per call: fewer calls help
    // there too, while progress still moves often enough.
    static constexpr size_t KernelRunSize = 16 * format::CopyBlockSize;
    static constexpr int64_t PageSize = 4096;

    Status readFailed(const char* name)
    {
        if (errno == 0)
            return fail(error, Status::Damaged, "%s became shorter while it was read", name);
        return fail(error, Status::Io, "Cannot read %s: %s", name, strerror(errno));
    }

    static bool isOutputError(int code) { return code == ENOSPC || code == EFBIG || code == EDQUOT; }

    // Moves `count` unscrambled bytes at `*offset` in the kernel, like cat
    // does. Returns false with kernelCopy cleared when the file systems
    // cannot; the caller then copies through the buffer from `*offset`.
    bool copyInKernel(int fd, int64_t* offset, size_t* count, const char* name, Status* status)
    {
        while (*count > 0) {
            loff_t from = *offset;
            const ssize_t moved = syscall(SYS_copy_file_range, fd, &from, out, nullptr, *count, 0u);
            if (moved > 0) {
                *offset += moved;
                *count -= static_cast<size_t>(moved);
                continue;
            }
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved == 0) {
                errno = 0;
                *status = readFailed(name);
            } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                       errno == EBADF) {
                kernelCopy = false;
                return false;
            } else {
                *status = isOutputError(errno) ? writeFailed() : readFailed(name);
            }
            return true;
        }
        *status = Status::Ok;
        return true;
    }

    // Copies `length` payload bytes of one file, starting at `offset`. The
    // keystream starts again at every CopyBlockSize within the file, so a
    // run (a whole number of blocks but for the file's last) is unscrambled
    // block by block from the keystream's start.
    Status copySlice(int fd, int64_t offset, int64_t length, const char* name)
    {
        for (int64_t at = 0; at < length;) {
            const int64_t left = length - at;
            // The kernel's copy only pays when the bytes keep their place in
            // the page: where a file's payload and the output are offset
            // against each other (as file 0's usually is, behind the header),
            // reading and writing through the buffer is faster.
            const bool inKernel = !stream && kernelCopy && (offset + at - done) % PageSize == 0;
            const size_t limit = inKernel ? KernelRunSize : RunSize;
            const size_t run = left < static_cast<int64_t>(limit) ? static_cast<size_t>(left) : limit;
            int64_t position = offset + at;
            size_t count = run;
            Status status = Status::Ok;
            if (inKernel && copyInKernel(fd, &position, &count, name, &status) &&
                status != Status::Ok)
                return status;
            // Scrambled, or no copy in the kernel here: through the buffer.
            // A scrambled run fits it whole, so its blocks start at the
            // buffer's multiples of CopyBlockSize.
            for (size_t piece = 0; piece < count;) {
                const size_t size = count - piece < RunSize ? count - piece : RunSize;
                if (!preadAll(fd, buffer, size, position + static_cast<int64_t>(piece)))
                    return readFailed(name);
                for (size_t block = 0; stream && block < size; block += format::CopyBlockSize) {
                    const size_t bytes = size - block < format::CopyBlockSize ? size - block : format::CopyBlockSize;
                    format::xorPayloadBlock(buffer + block, bytes, stream, streamLength);
                }
                if (!writeAll(buffer, size))
                    return writeFailed();
                piece += size;
            }
            at += static_cast<int64_t>(run);
            done += static_cast<int64_t>(run);
            if (options.progress && !options.progress(options.progressContext, done, reader->info.payloadSize))
                return fail(error, Status::Cancelled, "Cancelled; nothing was written");
        }
        return Status::Ok;
    }

    Status copyParts()
    {
        const SetInfo& info = reader->info;
        const int64_t payloadStart = info.stubLength + info.headerLength;
        Status status = copySlice(reader->fd0, payloadStart, info.firstFileLength - payloadStart,
                                  fileNameOf(info.path));
        for (int64_t index = 1; status == Status::Ok && index < info.fileCount; ++index) {
            char path[PATH_MAX];
            partPath(info, index, path);
            const char* name = fileNameOf(path);
            const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return fail(error, errno == ENOENT ? Status::Damaged : Status::Io, "Cannot read %s: %s",
                            name, strerror(errno));
            // Every part but the last is P bytes; the last holds what the
            // check measured. Anything else changed since the check.
            struct stat part;
            const bool last = index == info.fileCount - 1;
            const int64_t expected = last ? info.payloadSize - done : info.firstFileLength;
            if (fstat(fd, &part) != 0)
                status = fail(error, Status::Io, "Cannot read %s: %s", name, strerror(errno));
            else if (part.st_size != expected)
                status = fail(error, Status::Damaged, "%s changed while the archive was read", name);
            else
                status = copySlice(fd, 0, expected, name);
            close(fd);
        }
        return status;
    }

    // With a checksum file: one pass that hashes each file as it is read
    // and the rebuilt bytes as they are written.
    Status copyChecked()
    {
        detail::ScanJob job;
        job.out = out;
        job.outName = target;
        job.stream = stream;
        job.streamLength = streamLength;
        job.checkRebuilt = true;
        job.progress = options.progress;
        job.progressContext = options.progressContext;
        return detail::scanSet(reader, job, error);
    }

    bool sameAsFileOfSet(const struct stat& output)
    {
        const SetInfo& info = reader->info;
        struct stat file;
        if (fstat(reader->fd0, &file) == 0 && file.st_dev == output.st_dev && file.st_ino == output.st_ino)
            return true;
        for (int64_t index = 1; index < info.fileCount; ++index) {
            char path[PATH_MAX];
            if (partPath(info, index, path) && stat(path, &file) == 0 && file.st_dev == output.st_dev &&
                file.st_ino == output.st_ino)
                return true;
        }
        return info.hasChecksums && stat(info.checksumPath, &file) == 0 && file.st_dev == output.st_dev &&
               file.st_ino == output.st_ino;
    }

    // Decides whether an existing output may be replaced.
    Status settleExisting(bool* replace)
    {
        struct stat existing;
        *replace = false;
        if (lstat(target, &existing) != 0)
            return errno == ENOENT ? Status::Ok : writeFailed();
        if (sameAsFileOfSet(existing))
            return fail(error, Status::OutputExists,
                        "%s is a file of the archive itself; write the output to another folder", target);
        if (S_ISDIR(existing.st_mode))
            return fail(error, Status::OutputExists, "%s exists and is a folder", target);
        if (options.force ||
            (options.confirmReplace && options.confirmReplace(options.confirmContext, target))) {
            *replace = true;
            return Status::Ok;
        }
        return fail(error, Status::OutputExists, "%s exists and was not replaced", target);
    }

    Status createTemporary(const char* folder, const char* separator)
    {
        const SetInfo& info = reader->info;
        // Hidden, beside the target (so the rename stays on one file
        // system), and short enough for any file name limit.
        const int prefix = info.nameLength < 200 ? static_cast<int>(info.nameLength) : 200;
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const unsigned tag = static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(getpid()) << 12) ^ attempt * 2654435761u;
            const int written = snprintf(reader->tempPath, sizeof reader->tempPath, "%s%s.%.*s.%08x.part",
                                         folder, separator, prefix, info.name, tag);
            if (written <= 0 || written >= static_cast<int>(sizeof reader->tempPath))
                return fail(error, Status::Io, "Cannot write %s: the path is too long", target);
            out = open(reader->tempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (out >= 0) {
                reader->tempActive = 1;
                return Status::Ok;
            }
            if (errno != EEXIST)
                return fail(error, Status::Io, "Cannot write to %s: %s", folder, strerror(errno));
        }
        return fail(error, Status::Io, "Cannot write to %s: no free temporary name", folder);
    }

    // Moves the finished file into place, refusing to replace a file that
    // appeared meanwhile unless replacing was allowed.
    Status moveIntoPlace(bool replace)
    {
        const char* temp = reader->tempPath;
        if (replace)
            return rename(temp, target) == 0 ? Status::Ok : writeFailed();
        if (syscall(SYS_renameat2, AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return Status::Ok;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EEXIST)
            return writeFailed();
        if (errno != EEXIST) {
            // No atomic no-replace rename here: a hard link does the same.
            if (link(temp, target) == 0) {
                unlink(temp);
                return Status::Ok;
            }
            if (errno != EEXIST) {
                struct stat existing;
                if (lstat(target, &existing) != 0 && errno == ENOENT)
                    return rename(temp, target) == 0 ? Status::Ok : writeFailed();
                errno = EEXIST;
            }
        }
        return fail(error, Status::OutputExists, "%s appeared while the archive was extracted and was not replaced",
                    target);
    }
};

}  // namespace

Status extractSet(SetReader* reader, const ExtractOptions& options, ProblemSink sink, void* sinkContext,
                  char* outputPath, ReadError* error)
{
    const Status checked = checkSet(reader, sink, sinkContext, error);
    if (checked != Status::Ok)
        return checked;
    const SetInfo& info = reader->info;
    if (checkName(info, error) != Status::Ok)
        return error->status;
    if (info.scrambled && !passwordMatches(reader, options.password, options.passwordLength))
        return fail(error, Status::WrongPassword, options.password ? "Wrong password" : "A password is needed");

    Extraction extraction{reader, options, error};
    char folder[PATH_MAX];
    if (options.outputDir && options.outputDir[0] != '\0') {
        snprintf(folder, sizeof folder, "%s", options.outputDir);
    } else {
        const char* name = fileNameOf(info.path);
        const size_t length = static_cast<size_t>(name - info.path);
        if (length == 0)
            snprintf(folder, sizeof folder, ".");
        else
            snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length), info.path);
    }
    struct stat folderStatus;
    if (stat(folder, &folderStatus) != 0)
        return fail(error, Status::Io, "Cannot write to %s: %s", folder, strerror(errno));
    if (!S_ISDIR(folderStatus.st_mode))
        return fail(error, Status::Io, "Cannot write to %s: it is not a folder", folder);
    const char* separator = folder[strlen(folder) - 1] == '/' ? "" : "/";
    const int written = snprintf(extraction.target, sizeof extraction.target, "%s%s%s", folder, separator, info.name);
    if (written <= 0 || written >= static_cast<int>(sizeof extraction.target))
        return fail(error, Status::Io, "Cannot write %s%s%s: the path is too long", folder, separator, info.name);

    // A name longer than the file system takes would only fail at the very
    // end, after the whole file was written.
    if (info.nameLength > NAME_MAX)
        return fail(error, Status::Io, "Cannot write %s: %s", extraction.target, strerror(ENAMETOOLONG));

    bool replace = false;
    Status status = extraction.settleExisting(&replace);
    if (status == Status::Ok)
        status = extraction.createTemporary(folder, separator);
    if (status != Status::Ok)
        return status;
    extraction.buffer = static_cast<uint8_t*>(malloc(Extraction::RunSize));
    if (info.scrambled)
        extraction.stream = static_cast<uint8_t*>(malloc(format::PayloadPatternCapacity));
    if (!extraction.buffer || (info.scrambled && !extraction.stream))
        return fail(error, Status::Io, "Cannot write %s: out of memory", extraction.target);
    if (info.scrambled) {
        uint8_t password[format::MaxShortString];
        const format::ShortString& stored = info.header.scrambledPassword;
        memcpy(password, stored.bytes, stored.length);
        format::scramblePassword(password, stored.length);
        extraction.streamLength = format::buildPayloadPattern(extraction.stream, password, stored.length);
        memset(password, 0, sizeof password);
    }

    status = info.hasChecksums ? extraction.copyChecked() : extraction.copyParts();
    if (status != Status::Ok)
        return status;
    const int out = extraction.out;
    extraction.out = -1;
    if (close(out) != 0)
        return extraction.writeFailed();
    status = extraction.moveIntoPlace(replace);
    if (status != Status::Ok)
        return status;
    reader->tempActive = 0;
    if (outputPath)
        memcpy(outputPath, extraction.target, sizeof extraction.target);
    return Status::Ok;
}

}  // namespace farrowdeck::reader
