/*
 * Opens the first file of a split archive, reads its header into SetInfo, and checks that the
 * other parts are there with the lengths the set needs. A reader goes through initReader once,
 * then openSet or openSetFd, then checkSet, and closeSet at the end; all of them share the
 * SetReader, which owns the open first file and the digests. Failures come back as a Status with
 * the text in a ReadError, and checkSet also hands each problem to a sink. Password and name
 * checks are separate steps that the caller has to make.
 */
#include "archive/SetReader.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/SetReaderDetail.h"
#include "archive/SetReaderScan.h"  // loadChecksums

// Built three times: into the core library and, without libstdc++, into the
// Linux stub (musl) and the Windows stub (mingw-w64). Nothing here may
// throw, use the C++ library or `new`, or reach the system but through
// archive/SetIo.h.

namespace farrowdeck::reader {
namespace detail {

// Returns the status it was given, so that a caller can fill the error and leave in one statement.
// The arguments must not point into error->message, which is written while they are read.
Status fail(ReadError* error, Status status, const char* format, ...)
{
    error->status = status;
    va_list args;
    va_start(args, format);
    vsnprintf(error->message, sizeof error->message, format, args);
    va_end(args);
    return status;
}

const char* fileNameOf(const char* path)
{
    // The result points into `path` and is no copy: it lives as long as the path does, and
    // openSetFd uses its distance from the start as an offset. A path that ends in a separator
    // gives an empty name.
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (io::isSeparator(*at))
            name = at + 1;
    return name;
}

Reason::Reason(const char* ended)
{
    // Read before anything else, since later calls may change the last error.
    const int code = io::lastError();
    if (code == 0)
        snprintf(text, sizeof text, "%s", ended);
    else
        io::describe(code, text, sizeof text);
}

bool partPath(const SetInfo& info, int64_t index, char* out)
{
    return format::partFilePath(out, io::PathCapacity, info.stem, index) > 0;
}

}  // namespace detail

using detail::fail;
using detail::fileNameOf;
using detail::partPath;
using detail::Reason;

void initReader(SetReader* reader)
{
    // Only overwrites, releasing nothing. A fresh reader needs this before its first closeSet,
    // which would otherwise close and free whatever the memory held; a reader with an open set
    // needs closeSet first, or its file and digests are lost.
    reader->fd0 = io::NoFile;
    // Every member of SetInfo starts as zero; clearing in place keeps an
    // image of the whole structure out of the stub.
    memset(static_cast<void*>(&reader->info), 0, sizeof reader->info);
    reader->tempPath[0] = '\0';
    reader->tempActive = 0;
    reader->digests = nullptr;
}

void closeSet(SetReader* reader)
{
    if (reader->fd0 != io::NoFile)
        io::closeFile(reader->fd0);
    // Resetting both members makes a second closeSet harmless. `info` is left alone, so names
    // taken from it can still go into a message after closing.
    reader->fd0 = io::NoFile;
    free(reader->digests);
    reader->digests = nullptr;
}

Status openSet(SetReader* reader, const char* path, ReadError* error)
{
    const io::File fd = io::openRead(path);
    if (fd == io::NoFile)
        return fail(error, Status::Io, "Cannot open %s: %s", path, Reason().text);
    return openSetFd(reader, fd, path, error);
}

Status openSetFd(SetReader* reader, io::File fd, const char* path, ReadError* error)
{
    // The reader owns `fd` from here on, and every failure below closes it through closeSet.
    // `path` must not point into this reader's own info, which initReader clears before the path
    // is copied.
    closeSet(reader);
    initReader(reader);
    reader->fd0 = fd;
    SetInfo& info = reader->info;
    const size_t pathLength = strlen(path);
    // A length equal to the array's size is refused too, because the terminator needs a byte.
    if (pathLength >= sizeof info.path) {
        closeSet(reader);
        return fail(error, Status::Io, "The path of the archive is too long");
    }
    memcpy(info.path, path, pathLength + 1);
    const char* name = fileNameOf(info.path);

    io::Entry status;
    if (!io::statFile(fd, &status)) {
        // Taken before closeSet, because closing the file may change the last error.
        const Reason why;
        closeSet(reader);
        return fail(error, Status::Io, "Cannot read %s: %s", name, why.text);
    }
    if (!status.regular) {
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is not a file", name);
    }
    info.firstFileLength = status.length;

    // A separate error, because its message becomes an argument of fail below, and fail must not
    // read from the buffer it writes.
    ReadError elfError;
    if (findStubLength(fd, info.firstFileLength, &info.stubLength, &elfError) != Status::Ok) {
        closeSet(reader);
        return fail(error, elfError.status, "%s %s", name, elfError.message);
    }

    const int64_t available = info.firstFileLength - info.stubLength;
    if (available == 0) {
        closeSet(reader);
        return fail(error, Status::Damaged, "%s holds no archive: it ends where the self-extractor ends", name);
    }
    uint8_t bytes[format::MaxHeaderLength];
    // A small set may have fewer bytes left than the longest header takes. Asking for no more than
    // there are keeps that from being a read error and leaves it to parseHeader to tell a short
    // header from a cut one.
    const size_t want = available < static_cast<int64_t>(sizeof bytes) ? static_cast<size_t>(available) : sizeof bytes;
    if (!io::readAt(fd, bytes, want, info.stubLength)) {
        const Reason why;
        closeSet(reader);
        return fail(error, Status::Io, "Cannot read %s: %s", name, why.text);
    }
    size_t consumed = 0;
    switch (format::parseHeader(bytes, want, &info.header, &consumed)) {
    case format::ParseStatus::Ok:
        break;
    case format::ParseStatus::Truncated:
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is damaged: its header is cut off (the file ends inside it)", name);
    case format::ParseStatus::BadPartFileCount:
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is damaged: its header gives %ld as the number of parts",
                    name, static_cast<long>(info.header.partFileCount));
    }
    info.headerLength = static_cast<int64_t>(consumed);
    info.cryptOnly = info.header.partFileCount == format::CryptOnlyPartFileCount;
    // The header counts the files after the first, so a count of 3 means 4 files, with indexes 0
    // to 3. A set that is only encrypted has just the first file.
    info.fileCount = info.cryptOnly ? 1 : static_cast<int64_t>(info.header.partFileCount) + 1;
    info.scrambled = info.header.scrambledPassword.length > 0;

    const format::ShortString& base = info.header.baseName;
    const format::ShortString& extension = info.header.extension;
    memcpy(info.name, base.bytes, base.length);
    memcpy(info.name + base.length, extension.bytes, extension.length);
    // The length is kept beside the text because the stored bytes may include a zero, where strlen
    // would stop. The name is taken as it stands: opening succeeds even when checkName would
    // refuse it.
    info.nameLength = static_cast<size_t>(base.length) + extension.length;
    info.name[info.nameLength] = '\0';

    // The stem is the path less the file name's last dot and what follows.
    memcpy(info.stem, info.path, pathLength + 1);
    // The search starts at the file name, so a dot in a folder is not taken for the extension:
    // "/my.data/set" stays whole, while "/my.data/set.exe" becomes "/my.data/set" and its part 1
    // is "/my.data/set.1".
    if (char* dot = strrchr(info.stem + (name - info.path), '.'))
        *dot = '\0';
    return Status::Ok;
}

Status checkName(const SetInfo& info, ReadError* error)
{
    if (nameIsSafe(info))
        return Status::Ok;
    // A byte takes at most four characters when escaped, as in "\x1b", so the whole name fits.
    char shown[4 * sizeof info.name + 1];
    return fail(error, Status::Damaged, "%s is damaged or forged: the stored name \"%s\" is not a plain file name",
                fileNameOf(info.path), printableName(info, shown, sizeof shown));
}

bool passwordMatches(const SetReader* reader, const uint8_t* password, size_t length)
{
    const format::ShortString& stored = reader->info.header.scrambledPassword;
    if (stored.length == 0)
        return true;
    // This also covers a null password of length 0: it is turned down before any byte of it is
    // read.
    if (length != stored.length)
        return false;
    uint8_t difference = 0;
    // A stored byte is the password byte XORed with the repeating key, so XORing all three gives 0
    // on a match: with key byte 0x05, 0x61 is stored as 0x64, and 0x64 ^ 0x05 ^ 0x61 is 0.
    // Differences are gathered with OR, so the loop runs to the end wherever the first mismatch
    // lies.
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<uint8_t>(
            stored.bytes[i] ^ static_cast<uint8_t>(format::HeaderKey[i % format::HeaderKeyLength]) ^ password[i]);
    return difference == 0;
}

char* formatCount(int64_t value, char* out, size_t capacity)
{
    char digits[32];
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // signed would overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t at = 0;
    auto put = [&](char c) {
        // Characters that do not fit are dropped, with one place kept for the terminator.
        if (at + 1 < capacity)
            out[at++] = c;
    };
    if (value < 0)
        put('-');
    // The digits were stored lowest first, so they are written from the back, and `i` is the
    // number of digits still to come. For 1234567 a comma follows at i = 6 and i = 3: "1,234,567".
    for (int i = count - 1; i >= 0; --i) {
        put(digits[i]);
        if (i != 0 && i % 3 == 0)
            put(',');
    }
    if (capacity != 0)
        out[at] = '\0';
    return out;
}

char* printableName(const SetInfo& info, char* out, size_t capacity)
{
    return detail::printableBytes(info.name, info.nameLength, out, capacity);
}

char* printableFileName(const char* path, char* out, size_t capacity)
{
    const char* name = fileNameOf(path);
    return detail::printableBytes(name, strlen(name), out, capacity);
}

char* detail::printableBytes(const char* bytes, size_t length, char* out, size_t capacity)
{
    size_t at = 0;
    // Five is the longest step, a four-character escape, plus the terminator. Stopping there means
    // an escape is never cut in half, at the price of ending a little early in a tight buffer.
    for (size_t i = 0; i < length && at + 5 < capacity; ++i) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        // The backslash is escaped as well, so that a name which really contains the text "\x09"
        // cannot be mistaken for one with a tab. Bytes from 0x80 up pass unchanged, which keeps
        // UTF-8 names readable.
        if (c < 0x20 || c == 0x7f || c == '\\')
            at += static_cast<size_t>(snprintf(out + at, capacity - at, "\\x%02x", c));
        else
            out[at++] = static_cast<char>(c);
    }
    if (capacity != 0)
        out[at] = '\0';
    return out;
}

// ---- Checking the parts ---------------------------------------------------

namespace {

// "1 byte" or "1,024 bytes".
const char* bytesText(int64_t count, char* out, size_t capacity)
{
    char digits[32];
    snprintf(out, capacity, "%s byte%s", formatCount(count, digits, sizeof digits), count == 1 ? "" : "s");
    return out;
}

// Passes each problem to the sink as it is found, while the ReadError keeps one of them: the
// first, or the first Damaged one if Io problems came before it. After Io, Damaged, Damaged the
// error holds the second.
class Problems {
public:
    Problems(ProblemSink sink, void* context, ReadError* error) : m_sink(sink), m_context(context), m_error(error) {}

    // The format is argument 3, not 2, because the attribute counts the hidden `this`.
    void add(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char line[MessageCapacity];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // A damaged set outranks a part that could not be read: no
        // permission fixes it.
        if (m_count == 0 || (status == Status::Damaged && m_error->status != Status::Damaged)) {
            m_error->status = status;
            // Copies the whole array, so the error's message must be at least MessageCapacity
            // bytes.
            memcpy(m_error->message, line, sizeof line);
        }
        ++m_count;
        if (m_sink)
            m_sink(m_context, line);
    }

    int count() const { return m_count; }
    bool full() const { return m_count >= MaxReportedProblems; }
    // Goes to the sink alone: it is not counted and leaves the error as it was.
    void noteStopped()
    {
        char line[96];
        snprintf(line, sizeof line, "(checking stopped after %d problems)", MaxReportedProblems);
        if (m_sink)
            m_sink(m_context, line);
    }

private:
    ProblemSink m_sink;
    void* m_context;
    ReadError* m_error;
    int m_count = 0;
};

// Measures part `index` against the rule; returns its length, or -1 after
// reporting a problem.
int64_t measurePart(const SetInfo& info, int64_t index, Problems& problems)
{
    char path[io::PathCapacity];
    const bool last = index == info.fileCount - 1;
    if (!partPath(info, index, path)) {
        problems.add(Status::Io, "The path of part %lld is too long", static_cast<long long>(index));
        return -1;
    }
    const char* name = fileNameOf(path);
    const io::File fd = io::openRead(path);
    if (fd == io::NoFile) {
        // The last error is read twice, here and in Reason, so no other call may come between
        // openRead and these lines. A missing part counts as damage; one that exists but cannot be
        // opened is Io.
        if (io::isMissing(io::lastError()))
            problems.add(Status::Damaged, "%s is missing", name);
        else
            problems.add(Status::Io, "Cannot read %s: %s", name, Reason().text);
        return -1;
    }
    io::Entry status;
    const bool measured = io::statFile(fd, &status);
    // Made even when the measuring went well, because closeFile may change the last error before
    // it is known to be needed.
    const Reason why;
    io::closeFile(fd);
    if (!measured) {
        problems.add(Status::Io, "Cannot read %s: %s", name, why.text);
        return -1;
    }
    if (!status.regular) {
        problems.add(Status::Damaged, "%s is not a file", name);
        return -1;
    }
    // With a first file of 1,000 bytes, each middle part must have exactly 1,000 and the last one
    // 1 to 1,000.
    const int64_t expected = info.firstFileLength;
    const int64_t length = status.length;
    char count[64];
    if (length > expected) {
        problems.add(Status::Damaged, "%s is %s too long", name, bytesText(length - expected, count, sizeof count));
        return -1;
    }
    if (last && length == 0) {
        problems.add(Status::Damaged, "%s is empty", name);
        return -1;
    }
    if (!last && length < expected) {
        problems.add(Status::Damaged, "%s is %s short", name, bytesText(expected - length, count, sizeof count));
        return -1;
    }
    return length;
}

// The length of part `index` when it is a regular file, else -1.
int64_t partLength(const SetInfo& info, int64_t index)
{
    // Reports nothing, since this is only a probe: when it settles nothing, measurePart opens the
    // part again and names the problem.
    char path[io::PathCapacity];
    if (!partPath(info, index, path))
        return -1;
    const io::File fd = io::openRead(path);
    if (fd == io::NoFile)
        return -1;
    io::Entry status;
    const bool known = io::statFile(fd, &status) && status.regular;
    io::closeFile(fd);
    return known ? status.length : -1;
}

// The length of file 0 sets the split size, so a file 0 cut short makes
// every whole part look too long. When the parts that should be whole agree
// on one length above file 0's (two of them, or one and a last part longer
// than file 0 too), it is file 0 that is short: returns the bytes missing,
// else 0.
int64_t firstFileShortBy(const SetInfo& info)
{
    // With a single part there is nothing to compare it with: either file could be the wrong one.
    if (info.fileCount < 3)
        return 0;
    const int64_t first = partLength(info, 1);
    // Also true for the -1 of a part that could not be measured.
    if (first <= info.firstFileLength)
        return 0;
    const int64_t second = partLength(info, 2);
    // In a set of three, part 2 is the last and may be shorter than part 1. Lengths 700, 1000, 800
    // give 300 missing from file 0; 700, 1000, 500 give 0, and part 1 is then reported as 300
    // bytes too long.
    const bool agreed = info.fileCount == 3 ? second > info.firstFileLength : second == first;
    return agreed ? first - info.firstFileLength : 0;
}

}  // namespace

Status checkSet(SetReader* reader, ProblemSink sink, void* context, ReadError* error)
{
    SetInfo& info = reader->info;
    // Cleared before anything can fail, so results of an earlier check do not outlive a failed
    // one.
    info.checked = false;
    info.payloadSize = 0;
    info.hasChecksums = false;
    if (reader->fd0 == io::NoFile)
        return fail(error, Status::Io, "No archive is open");
    *error = ReadError{};
    Problems problems(sink, context, error);
    if (const int64_t missing = firstFileShortBy(info)) {
        char count[64];
        problems.add(Status::Damaged, "%s is %s short", fileNameOf(info.path), bytesText(missing, count, sizeof count));
        return error->status;
    }
    // Only file 0 carries a stub and a header; the other parts are payload throughout. Lengths
    // 1000, 1000 and 400 with a stub of 200 and a header of 50 make 750 + 1000 + 400 = 2150.
    int64_t total = info.firstFileLength - info.stubLength - info.headerLength;
    for (int64_t index = 1; index < info.fileCount; ++index) {
        // Tested before measuring, so the note about stopping appears only when parts are left
        // unchecked.
        if (problems.full()) {
            problems.noteStopped();
            break;
        }
        const int64_t length = measurePart(info, index, problems);
        // A part with a problem returns -1 and is left out of the sum; the loop goes on, so that
        // one run reports the other bad parts too.
        if (length >= 0 && __builtin_add_overflow(total, length, &total)) {
            problems.add(Status::Damaged, "The parts of %s add up to more than a file can hold", fileNameOf(info.path));
            break;
        }
    }
    if (problems.count() != 0)
        return error->status;
    info.payloadSize = total;
    // A forged name is refused by every reader, and it is the news: the
    // checksum file would only disagree with it.
    if (nameIsSafe(info) && detail::loadChecksums(reader, error) != Status::Ok) {
        // loadChecksums is not given the sink, so its message is passed on here. `checked` stays
        // false although payloadSize is already set.
        if (sink)
            sink(context, error->message);
        return error->status;
    }
    info.checked = true;
    return Status::Ok;
}

}  // namespace farrowdeck::reader
