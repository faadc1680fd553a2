// Checking a set's files: every part present, every length as file 0's
// length says, then the checksum file when there is one.
#include "read/SetReader.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "read/Checksums.h"
#include "read/Messages.h"

// Built three times: into the core library and, without libstdc++, into the
// Linux stub (musl) and the Windows stub (mingw-w64). Nothing here may
// throw, use the C++ library or `new`, or reach the system but through
// platform/SetIo.h.

namespace farrowdeck::reader {

using detail::fail;
using detail::fileNameOf;
using detail::partPath;
using detail::Reason;

// ---- Checking the parts ---------------------------------------------------

namespace {

class Problems {
public:
    Problems(ProblemSink sink, void* context, ReadError* error) : m_sink(sink), m_context(context), m_error(error) {}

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
            memcpy(m_error->message, line, sizeof line);
        }
        ++m_count;
        if (m_sink)
            m_sink(m_context, line);
    }

    int count() const { return m_count; }
    bool full() const { return m_count >= MaxReportedProblems; }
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
    io::Entry status;
    const io::File fd = io::openSetFile(path, &status);
    if (fd == io::NoFile) {
        if (io::isMissing(io::lastError()))
            problems.add(Status::Damaged, "%s is missing", name);
        else if (io::isLink(io::lastError()))
            problems.add(Status::Damaged, detail::LinkInSetFormat, name);
        else
            problems.add(Status::Io, "Cannot read %s: %s", name, Reason().text);
        return -1;
    }
    io::closeFile(fd);
    if (!status.regular) {
        problems.add(Status::Damaged, "%s is not a file", name);
        return -1;
    }
    const int64_t expected = info.firstFileLength;
    const int64_t length = status.length;
    char count[64];
    if (length > expected) {
        problems.add(Status::Damaged, "%s is %s too long", name, formatBytes(length - expected, count, sizeof count));
        return -1;
    }
    if (last && length == 0) {
        problems.add(Status::Damaged, "%s is empty", name);
        return -1;
    }
    if (!last && length < expected) {
        problems.add(Status::Damaged, "%s is %s short", name, formatBytes(expected - length, count, sizeof count));
        return -1;
    }
    return length;
}

// The length of part `index` when it is a regular file, else -1.
int64_t partLength(const SetInfo& info, int64_t index)
{
    char path[io::PathCapacity];
    if (!partPath(info, index, path))
        return -1;
    io::Entry status;
    const io::File fd = io::openSetFile(path, &status);
    if (fd == io::NoFile)
        return -1;
    io::closeFile(fd);
    return status.regular ? status.length : -1;
}

// The length of file 0 sets the split size, so a file 0 cut short makes
// every whole part look too long. When the parts that should be whole agree
// on one length above file 0's (two of them, or one and a last part longer
// than file 0 too), it is file 0 that is short: returns the bytes missing,
// else 0.
int64_t firstFileShortBy(const SetInfo& info)
{
    if (info.fileCount < 3)
        return 0;
    const int64_t first = partLength(info, 1);
    if (first <= info.firstFileLength)
        return 0;
    const int64_t second = partLength(info, 2);
    const bool agreed = info.fileCount == 3 ? second > info.firstFileLength : second == first;
    return agreed ? first - info.firstFileLength : 0;
}

}  // namespace

Status checkSet(SetReader* reader, ProblemSink sink, void* context, ReadError* error)
{
    SetInfo& info = reader->info;
    info.checked = false;
    info.payloadSize = 0;
    info.hasChecksums = false;
    if (reader->fd0 == io::NoFile)
        return fail(error, Status::Io, "No archive is open");
    *error = ReadError{};
    Problems problems(sink, context, error);
    if (const int64_t missing = firstFileShortBy(info)) {
        char count[64];
        problems.add(Status::Damaged, "%s is %s short", fileNameOf(info.path), formatBytes(missing, count, sizeof count));
        return error->status;
    }
    int64_t total = info.firstFileLength - info.stubLength - info.headerLength;
    for (int64_t index = 1; index < info.fileCount; ++index) {
        if (problems.full()) {
            problems.noteStopped();
            break;
        }
        const int64_t length = measurePart(info, index, problems);
        if (length >= 0 && __builtin_add_overflow(total, length, &total)) {
            problems.add(Status::Damaged, "The parts of %s add up to more than a file can hold", fileNameOf(info.path));
            break;
        }
    }
    if (problems.count() != 0)
        return error->status;
    info.payloadSize = total;
    // A forged name is refused by every reader, and it is the news: the
    // checksum file would only disagree with it. A name that only Windows
    // cannot hold is no forgery; its file may be rebuilt under another name.
    // An encrypted set's name is not known before its password.
    if ((info.encrypted || nameIsSafe(info, NameRules::Posix)) && detail::loadChecksums(reader, error) != Status::Ok) {
        if (sink)
            sink(context, error->message);
        return error->status;
    }
    info.checked = true;
    return Status::Ok;
}

}  // namespace farrowdeck::reader
