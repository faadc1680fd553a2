#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read/SetReader.h"
#include "read/Messages.h"
#include "read/Scan.h"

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
    }

    Status writeFailed()
    {
        return fail(error, Status::Io, "Cannot write %s: %s", target, Reason().text);
    }

    // The set's files read once, the payload rebuilt through the inverse
    // chain into `out`. With a checksum file every file is hashed as it is
    // read, and the rebuilt bytes too; an encrypted set's files were
    // checked before its password was tried, and its chunks' tags stand
    // for the file's line.
    Status rebuild()
    {
        const SetInfo& info = reader->info;
        detail::ScanJob job;
        job.out = out;
        job.outName = target;
        job.rebuild = true;
        job.checkFiles = info.hasChecksums && !info.encrypted;
        job.checkRebuilt = job.checkFiles;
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
    extraction.out = options.output;
    if (options.outputStarted)
        *options.outputStarted = true;
    const Status status = extraction.rebuild();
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

// Room for the rebuilt file's name as this system writes it.
constexpr size_t OutputNameCapacity = 3 * sizeof SetInfo::name + 1;

// The rebuilt file's name as this system writes it (on Windows, a name
// that is no UTF-8 is read in the ANSI code page), or the one the caller
// chose; `name` holds OutputNameCapacity bytes.
Status outputName(const SetInfo& info, const ExtractOptions& options, char* name, long* nameLength, ReadError* error)
{
    if (options.chosenName) {
        const size_t length = strlen(options.chosenName);
        char shown[4 * OutputNameCapacity + 1];
        if (length >= OutputNameCapacity || !nameIsSafe(options.chosenName, length, NameRules::Native))
            return fail(error, Status::Usage, "\"%s\" cannot be the name of a file here",
                        detail::printableBytes(options.chosenName,
                                               length < OutputNameCapacity ? length : OutputNameCapacity - 1, shown,
                                               sizeof shown));
        memcpy(name, options.chosenName, length + 1);
        *nameLength = static_cast<long>(length);
        return Status::Ok;
    }
    // Bytes written to an open file need no name here; a forged one still
    // tells of a forged set.
    const Status named = checkName(info, error);
    if (named != Status::Ok && !(named == Status::Io && options.output != io::NoFile))
        return error->status;
    *nameLength = io::nativeName(info.name, info.nameLength, name, OutputNameCapacity);
    if (*nameLength < 0)
        return fail(error, Status::Damaged, "%s is damaged: its stored name cannot be read", fileNameOf(info.path));
    return Status::Ok;
}

// The output folder: the one asked for, else file 0's.
void outputFolder(const SetInfo& info, const ExtractOptions& options, char* folder)
{
    if (options.outputDir && options.outputDir[0] != '\0') {
        snprintf(folder, io::PathCapacity, "%s", options.outputDir);
        return;
    }
    const char* name = fileNameOf(info.path);
    const size_t length = static_cast<size_t>(name - info.path);
    if (length == 0)
        snprintf(folder, io::PathCapacity, ".");
    else
        snprintf(folder, io::PathCapacity, "%.*s", static_cast<int>(length), info.path);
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
    char name[OutputNameCapacity];
    long nameLength = -1;
    if (outputName(info, options, name, &nameLength, error) != Status::Ok)
        return error->status;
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
    outputFolder(info, options, folder);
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
    status = extraction.rebuild();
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
