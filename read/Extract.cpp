#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read/SetReader.h"
#include "read/Messages.h"
#include "read/Scan.h"
#include "read/SealedData.h"
#include "format/Keystream.h"
#include "support/Wipe.h"

// Rebuilds the source file from a checked set. Built into both stubs too:
// C headers only, and the system through platform/SetIo.h.

namespace farrowdeck::reader {

#ifdef FARROWDECK_TEST_SEAMS
void (*g_testBeforePlacing)(const char* temporaryPath) = nullptr;
#endif

using detail::fail;
using detail::fileNameOf;
using detail::partPath;
using detail::Reason;

namespace {

// What one extraction holds; released on every way out. The temporary file
// is removed unless it was renamed into place.
struct Extraction {
    SetReader* reader;
    const ExtractOptions& options;
    ReadError* error;
    char target[io::PathCapacity] = {};
    io::File folder = io::NoFile;  // the output folder, held open (see SetIo.h)
    io::File out = io::NoFile;
    uint8_t* buffer = nullptr;
    uint8_t* stream = nullptr;  // the payload keystream's pattern
    size_t streamLength = 0;
    int64_t done = 0;
    bool kernelCopy = true;

    ~Extraction()
    {
        if (out != io::NoFile)
            io::closeFile(out);
        if (reader->tempActive) {
            io::removeIn(folder, reader->tempPath);
            reader->tempActive = 0;
        }
        reader->tempPath[0] = '\0';
        reader->tempFolder = io::NoFile;
        if (folder != io::NoFile)
            io::closeFile(folder);
        free(buffer);
        if (stream)
            wipeSecret(stream, format::PayloadPatternCapacity);  // it holds the password
        free(stream);
    }

    // The copy buffer and, for a scrambled set, the payload's keystream.
    Status prepare()
    {
        const SetInfo& info = reader->info;
        buffer = static_cast<uint8_t*>(malloc(RunSize));
        if (info.scrambled)
            stream = static_cast<uint8_t*>(malloc(format::PayloadPatternCapacity));
        if (!buffer || (info.scrambled && !stream))
            return fail(error, Status::Io, "Cannot write %s: out of memory", target);
        if (info.scrambled) {
            uint8_t password[format::MaxShortString];
            const format::ShortString& stored = info.header.scrambledPassword;
            memcpy(password, stored.bytes, stored.length);
            format::scramblePassword(password, stored.length);
            streamLength = format::buildPayloadPattern(stream, password, stored.length);
            wipeSecret(password, sizeof password);
        }
        return Status::Ok;
    }

    Status writeFailed()
    {
        return fail(error, Status::Io, "Cannot write %s: %s", target, Reason().text);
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
        if (io::lastError() == 0)
            return fail(error, Status::Damaged, "%s became shorter while it was read", name);
        return fail(error, Status::Io, "Cannot read %s: %s", name, Reason().text);
    }

    // Moves `count` unscrambled bytes at `*offset` in the kernel, like cat
    // does. Returns false with kernelCopy cleared when the system cannot;
    // the caller then copies through the buffer from `*offset`.
    bool copyInKernel(io::File fd, int64_t* offset, size_t* count, const char* name, Status* status)
    {
        switch (io::copyRange(fd, offset, out, count)) {
        case io::Copy::Done:
            *status = Status::Ok;
            return true;
        case io::Copy::Unsupported:
            kernelCopy = false;
            return false;
        case io::Copy::Failed:
            break;
        }
        *status = io::isOutputFull(io::lastError()) ? writeFailed() : readFailed(name);
        return true;
    }

    // Copies `length` payload bytes of one file, starting at `offset`. The
    // keystream starts again at every CopyBlockSize within the file, so a
    // run (a whole number of blocks but for the file's last) is unscrambled
    // block by block from the keystream's start.
    Status copySlice(io::File fd, int64_t offset, int64_t length, const char* name)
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
                if (!io::readAt(fd, buffer, size, position + static_cast<int64_t>(piece)))
                    return readFailed(name);
                for (size_t block = 0; stream && block < size; block += format::CopyBlockSize) {
                    const size_t bytes = size - block < format::CopyBlockSize ? size - block : format::CopyBlockSize;
                    format::xorPayloadBlock(buffer + block, bytes, stream, streamLength);
                }
                if (!io::writeAll(out, buffer, size))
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
            char path[io::PathCapacity];
            partPath(info, index, path);
            const char* name = fileNameOf(path);
            io::Entry part;
            const io::File fd = io::openSetFile(path, &part);
            if (fd == io::NoFile && io::isLink(io::lastError()))
                return fail(error, Status::Damaged, detail::LinkInSetFormat, name);
            if (fd == io::NoFile)
                return fail(error, io::isMissing(io::lastError()) ? Status::Damaged : Status::Io,
                            "Cannot read %s: %s", name, Reason().text);
            // Every part but the last is P bytes; the last holds what the
            // check measured. Anything else changed since the check.
            const bool last = index == info.fileCount - 1;
            const int64_t expected = last ? info.payloadSize - done : info.firstFileLength;
            if (!part.regular || part.length != expected)
                status = fail(error, Status::Damaged, "%s changed while the archive was read", name);
            else
                status = copySlice(fd, 0, expected, name);
            io::closeFile(fd);
        }
        return status;
    }

    // An encrypted set: every chunk opened in order; a failing tag stops
    // it before that chunk's bytes are written.
    Status copySealed()
    {
        return detail::streamSealed(reader, out, target, options.progress, options.progressContext, error);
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

    static bool same(const io::Entry& a, const io::Entry& b) { return a.device == b.device && a.id == b.id; }

    // Whether the file at `path` is `output` (a missing one is not).
    static bool isFile(const char* path, const io::Entry& output)
    {
        const io::File fd = io::openRead(path);
        if (fd == io::NoFile)
            return false;
        io::Entry file;
        const bool found = io::statFile(fd, &file) && same(file, output);
        io::closeFile(fd);
        return found;
    }

    bool sameAsFileOfSet(const io::Entry& output)
    {
        const SetInfo& info = reader->info;
        io::Entry file;
        if (io::statFile(reader->fd0, &file) && same(file, output))
            return true;
        for (int64_t index = 1; index < info.fileCount; ++index) {
            char path[io::PathCapacity];
            if (partPath(info, index, path) && isFile(path, output))
                return true;
        }
        return info.hasChecksums && isFile(info.checksumPath, output);
    }

    // Decides whether an existing output may be replaced.
    Status settleExisting(bool* replace)
    {
        io::Entry existing;
        *replace = false;
        if (!io::statIn(folder, target, &existing))
            return io::isMissing(io::lastError()) ? Status::Ok : writeFailed();
        if (sameAsFileOfSet(existing))
            return fail(error, Status::OutputExists,
                        "%s is a file of the archive itself; write the output to another folder", target);
        if (existing.folder)
            return fail(error, Status::OutputExists, "%s exists and is a folder", target);
        if (options.force ||
            (options.confirmReplace && options.confirmReplace(options.confirmContext, target))) {
            *replace = true;
            return Status::Ok;
        }
        return fail(error, Status::OutputExists, "%s exists and was not replaced", target);
    }

    Status createTemporary(const char* folderPath, const char* separator, const char* name, size_t nameLength)
    {
        // Hidden, beside the target (so the rename stays on one file
        // system), and short enough for any file name limit. The name is
        // cut between characters, never inside one.
        const size_t prefix = detail::temporaryStemLength(name, nameLength);
        const uint32_t start = io::uniqueTag();
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const unsigned tag = start ^ attempt * 2654435761u;
            const int written = snprintf(reader->tempPath, sizeof reader->tempPath, "%s%s.%.*s.%08x.part",
                                         folderPath, separator, static_cast<int>(prefix), name, tag);
            if (written <= 0 || written >= static_cast<int>(sizeof reader->tempPath))
                return fail(error, Status::Io, "Cannot write %s: the path is too long", target);
            out = io::createTemporary(folder, reader->tempPath);
            if (out != io::NoFile) {
                reader->tempFolder = folder;
                reader->tempActive = 1;
                return Status::Ok;
            }
            if (!io::isExisting(io::lastError()))
                return fail(error, Status::Io, "Cannot write to %s: %s", folderPath, Reason().text);
        }
        return fail(error, Status::Io, "Cannot write to %s: no free temporary name", folderPath);
    }

    // Opens the output folder and holds it; refuses one in which other
    // users could put their own file in place of the temporary one.
    Status openFolder(const char* folderPath)
    {
        folder = io::openFolder(folderPath);
        if (folder == io::NoFile) {
            if (io::isNotFolder(io::lastError()))
                return fail(error, Status::Io, "Cannot write to %s: it is not a folder", folderPath);
            return fail(error, Status::Io, "Cannot write to %s: %s", folderPath, Reason().text);
        }
        if (io::othersMayReplace(folder))
            return fail(error, Status::Io,
                        "Cannot write to %s: other users may write in it and it has no sticky bit, so another user "
                        "could replace the file while it is written; choose another folder",
                        folderPath);
        return Status::Ok;
    }

    // Moves the finished file into place, refusing to replace a file that
    // appeared meanwhile unless replacing was allowed; the temporary file is
    // checked to be the one written, in the folder it was written in.
    Status moveIntoPlace(const char* folderPath, bool replace)
    {
#ifdef FARROWDECK_TEST_SEAMS
        if (g_testBeforePlacing)
            g_testBeforePlacing(reader->tempPath);
#endif
        // A folder moved away takes the temporary file with it; the target
        // path would then lead elsewhere.
        if (!io::folderIsAt(folder, folderPath))
            return fail(error, Status::Io,
                        "Cannot write %s: the folder was moved or removed while the file was rebuilt; the rebuilt "
                        "file was removed",
                        target);
        const io::File file = out;
        out = io::NoFile;
        switch (io::placeTemporary(folder, file, reader->tempPath, target, replace)) {
        case io::Placed::Done:
            reader->tempActive = 0;
            return Status::Ok;
        case io::Placed::Exists:
            return fail(error, Status::OutputExists,
                        "%s appeared while the archive was extracted and was not replaced", target);
        case io::Placed::Swapped:
            // Not ours any more: whatever is there stays.
            reader->tempActive = 0;
            return fail(error, Status::Io,
                        "Cannot write %s: another program put its own file in the place of %s while the file was "
                        "rebuilt; that file was left alone and nothing was written",
                        target, fileNameOf(reader->tempPath));
        case io::Placed::Failed:
            break;
        }
        return writeFailed();
    }
};

// Rebuilds the payload into options.output, an open file we neither
// created nor may close. Past the password check, as extractSet is.
Status extractToOpenFile(SetReader* reader, const ExtractOptions& options, ProblemSink sink, void* sinkContext,
                         ReadError* error)
{
    const SetInfo& info = reader->info;
    Extraction extraction{reader, options, error};
    snprintf(extraction.target, sizeof extraction.target, "%s", options.outputName);
    // The set's own files are checked in full first: a reader of a pipe
    // cannot take back bytes it was given.
    if (info.hasChecksums && !reader->filesVerified) {
        const Status checked = checkContent(reader, false, nullptr, nullptr, sink, sinkContext, error);
        if (checked != Status::Ok)
            return checked;
    }
    if (extraction.prepare() != Status::Ok)
        return error->status;
    extraction.out = options.output;
    if (options.outputStarted)
        *options.outputStarted = true;
    const Status status = info.encrypted      ? extraction.copySealed()
                          : info.hasChecksums ? extraction.copyChecked()
                                              : extraction.copyParts();
    extraction.out = io::NoFile;  // not ours to close
    return status;
}

// Tells `options.notice` that file 0 was signed after packing, once the
// rebuild that checked it succeeded.
Status noteSigned(const SetReader* reader, const ExtractOptions& options, Status status)
{
    if (status == Status::Ok && reader->info.signedAfterPacking && options.notice) {
        char note[MessageCapacity];
        options.notice(options.noticeContext, signedAfterPackingNote(reader->info, note, sizeof note));
    }
    return status;
}

}  // namespace

Status extractSet(SetReader* reader, const ExtractOptions& options, ProblemSink sink, void* sinkContext,
                  char* outputPath, ReadError* error)
{
    const Status checked = checkSet(reader, sink, sinkContext, error);
    if (checked != Status::Ok)
        return checked;
    const SetInfo& info = reader->info;
    // An encrypted set tells its name only to its password. The checksum
    // file names a damaged file before the password is tried.
    if (info.encrypted) {
        if (info.hasChecksums && !reader->filesVerified &&
            checkContent(reader, false, nullptr, nullptr, sink, sinkContext, error) != Status::Ok)
            return error->status;
        if (!info.unlocked && checkPassword(reader, options.password, options.passwordLength, error) != Status::Ok)
            return error->status;
    }
    // The name as this system writes it (on Windows, a name that is no
    // UTF-8 is read in the ANSI code page), or the one the caller chose.
    char name[3 * sizeof info.name + 1];
    long nameLength = -1;
    if (options.chosenName) {
        const size_t length = strlen(options.chosenName);
        char shown[4 * sizeof name + 1];
        if (length >= sizeof name || !nameIsSafe(options.chosenName, length, NameRules::Native))
            return fail(error, Status::Usage, "\"%s\" cannot be the name of a file here",
                        detail::printableBytes(options.chosenName, length < sizeof name ? length : sizeof name - 1,
                                               shown, sizeof shown));
        memcpy(name, options.chosenName, length + 1);
        nameLength = static_cast<long>(length);
    } else {
        // Bytes written to an open file need no name here; a forged one
        // still tells of a forged set.
        const Status named = checkName(info, error);
        if (named != Status::Ok && !(named == Status::Io && options.output != io::NoFile))
            return error->status;
        nameLength = io::nativeName(info.name, info.nameLength, name, sizeof name);
        if (nameLength < 0)
            return fail(error, Status::Damaged, "%s is damaged: its stored name cannot be read", fileNameOf(info.path));
    }
    if (info.scrambled && checkPassword(reader, options.password, options.passwordLength, error) != Status::Ok)
        return error->status;
    if (options.output != io::NoFile) {
        const Status status = noteSigned(reader, options, extractToOpenFile(reader, options, sink, sinkContext, error));
        if (status == Status::Ok && outputPath)
            snprintf(outputPath, io::PathCapacity, "%s", options.outputName);
        return status;
    }

    Extraction extraction{reader, options, error};
    char folder[io::PathCapacity];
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
    if (extraction.openFolder(folder) != Status::Ok)
        return error->status;
    // The folder's own separator where it has one (Windows takes "/" too).
    char ownSeparator[2] = {io::Separator, '\0'};
    for (const char* at = folder; *at != '\0'; ++at)
        if (io::isSeparator(*at))
            ownSeparator[0] = *at;
    const char* separator = io::isSeparator(folder[strlen(folder) - 1]) ? "" : ownSeparator;
    detail::settleLeftTemporaries(reader, extraction.folder, folder, separator, name, static_cast<size_t>(nameLength),
                                  options.notice, options.noticeContext);
    const int written = snprintf(extraction.target, sizeof extraction.target, "%s%s%s", folder, separator, name);
    if (written <= 0 || written >= static_cast<int>(sizeof extraction.target))
        return fail(error, Status::Io, "Cannot write %s%s%s: the path is too long", folder, separator, name);

    // A name longer than the file system takes would only fail at the very
    // end, after the whole file was written.
    if (!io::nameFits(name, static_cast<size_t>(nameLength)))
        return fail(error, Status::Io, "Cannot write %s: %s", extraction.target, Reason().text);

    bool replace = false;
    Status status = extraction.settleExisting(&replace);
    if (status == Status::Ok)
        status = extraction.createTemporary(folder, separator, name, static_cast<size_t>(nameLength));
    if (status != Status::Ok)
        return status;
    if (extraction.prepare() != Status::Ok)
        return error->status;

    status = info.encrypted      ? extraction.copySealed()
             : info.hasChecksums ? extraction.copyChecked()
                                 : extraction.copyParts();
    if (status != Status::Ok)
        return status;
    status = extraction.moveIntoPlace(folder, replace);
    if (status != Status::Ok)
        return status;
    if (outputPath)
        memcpy(outputPath, extraction.target, sizeof extraction.target);
    return noteSigned(reader, options, Status::Ok);
}

}  // namespace farrowdeck::reader
