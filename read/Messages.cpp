// What the reader says: errors with the system's reason, counts and names
// fit for a terminal.
#include "read/SetReader.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "format/SetNames.h"
#include "support/PathSplit.h"
#include "read/Messages.h"
#include "support/Utf8.h"

// Built three times: into the core library and, without libstdc++, into the
// Linux stub (musl) and the Windows stub (mingw-w64). Nothing here may
// throw, use the C++ library or `new`, or reach the system but through
// platform/SetIo.h.

namespace farrowdeck::reader {
namespace detail {

// Turns the reader's errors, counts and stored names into text in buffers that the caller owns.
// fail() fills a ReadError and hands the status back, so a check can report and return in one
// statement; Extent::cover() reports through it as well. File names pass through fileNameOf() and
// then printableBytes(), where bytes that could steer a terminal are escaped, and the sentence
// builders put such pieces together. The formatters return `out`, so a call can stand as an
// argument of another snprintf; two names in one message then need two buffers.
Status fail(ReadError* error, Status status, const char* format, ...)
{
    error->status = status;
    va_list args;
    va_start(args, format);
    vsnprintf(error->message, sizeof error->message, format, args);
    va_end(args);
    return status;
}

}  // namespace detail

const char* fileNameOf(const char* path)
{
    return paths::fileNameOf(path, paths::NativeSeparators);
}

namespace detail {

Reason::Reason(const char* ended)
{
    // Read before anything else here, since a later system call may replace the code.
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

char* shownFileName(const SetInfo& info, int64_t index, char* out, size_t capacity)
{
    char path[io::PathCapacity];
    const char* name = fileNameOf(info.path);
    if (index > 0 && partPath(info, index, path))
        name = fileNameOf(path);
    // `name` may point into the local `path`, so its text has to be copied out before the return.
    return printableBytes(name, strlen(name), out, capacity);
}

int64_t expectedPartLength(const SetInfo& info, int64_t index)
{
    if (index < info.fileCount - 1)
        return info.firstFileLength;
    // File 0 gives up its start to the stub and the header; the parts hold payload alone. With P =
    // 1000, a stub of 300, a header of 100 and a payload of 2100 in 3 files, file 0 holds 600,
    // part 1 holds 1000 and the last part 2100 - 600 - 1 * 1000 = 500.
    const int64_t firstSlice = info.firstFileLength - (info.stubLength + info.headerLength);
    return info.payloadSize - firstSlice - (info.fileCount - 2) * info.firstFileLength;
}

}  // namespace detail

char* formatCount(int64_t value, char* out, size_t capacity)
{
    char digits[32];
    // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating
    // it as signed would overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int count = 0;
    // Runs at least once, so that 0 gives the digit "0" and not an empty text.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t at = 0;
    auto put = [&](char c) {
        if (at + 1 < capacity)
            out[at++] = c;
    };
    if (value < 0)
        put('-');
    for (int i = count - 1; i >= 0; --i) {
        put(digits[i]);
        // `i` digits are still to come, and a comma goes where their number is a multiple of 3:
        // 1234567 gets one at i = 6 and one at i = 3, giving 1,234,567.
        if (i != 0 && i % 3 == 0)
            put(',');
    }
    if (capacity != 0)
        out[at] = '\0';
    return out;
}

char* systemName(const SetInfo& info, char* out, size_t capacity)
{
    // ELF's EM_X86_64 and EM_AARCH64; PE's AMD64 and ARM64.
    const bool windows = info.stubKind == StubKind::Windows;
    const char* system = windows ? "Windows" : info.stubKind == StubKind::Linux ? "Linux" : "an unknown system";
    const uint16_t machine = info.machine;
    const char* processor = nullptr;
    // ELF and PE number their processors differently, so the stub's kind picks the list; an
    // unknown kind is compared with ELF's numbers.
    if (machine == (windows ? 0x8664 : 62))
        processor = "x86-64";
    else if (machine == (windows ? 0xaa64 : 183))
        processor = "ARM64";
    if (processor)
        snprintf(out, capacity, "%s (%s)", system, processor);
    else
        snprintf(out, capacity, "%s (machine %#x)", system, static_cast<unsigned>(machine));
    return out;
}

char* formatBytes(int64_t value, char* out, size_t capacity)
{
    char digits[32];
    snprintf(out, capacity, "%s byte%s", formatCount(value, digits, sizeof digits), value == 1 ? "" : "s");
    return out;
}

char* contentNotChecked(const SetInfo& info, char* out, size_t capacity)
{
    char name[4 * io::NameMax + 1];
    snprintf(out, capacity, "Content not checked: there is no %s beside the set",
             printableFileName(info.checksumPath, name, sizeof name));
    return out;
}

char* signedAfterPackingNote(const SetInfo& info, char* out, size_t capacity)
{
    char file0[4 * io::NameMax + 1];
    char checksums[4 * io::NameMax + 1];
    snprintf(out, capacity, "%s was signed after packing; its content matches %s",
             printableFileName(info.path, file0, sizeof file0),
             printableFileName(info.checksumPath, checksums, sizeof checksums));
    return out;
}

char* lastPartNotChecked(const SetInfo& info, char* out, size_t capacity)
{
    char name[4 * io::NameMax + 1];
    snprintf(out, capacity, "the last part's length cannot be checked without %s",
             printableFileName(info.checksumPath, name, sizeof name));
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
    size_t i = 0;
    auto escape = [&](size_t count) {
        // Moves the outer `i` along itself. When the room runs out inside a sequence, the outer
        // loop stops too, as it tests the same limit; a single "\xNN" is never cut in half.
        for (size_t end = i + count; i < end && at + 5 < capacity; ++i)
            at += static_cast<size_t>(snprintf(out + at, capacity - at, "\\x%02x", static_cast<uint8_t>(bytes[i])));
    };
    while (i < length && at + 5 < capacity) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        const size_t sequence = text::utf8SequenceAt(bytes + i, length - i);
        // The backslash is escaped so that a name cannot imitate an escape: a stored backslash
        // followed by "x1b" shows as "\x5cx1b".
        if (c < 0x20 || c == 0x7f || c == '\\') {
            escape(1);
        } else if (sequence > 1 && text::layoutControlAt(bytes + i, length - i) != 0) {
            escape(sequence);
        } else if (sequence == 0 && c <= 0x9f) {
            // A lone byte in the C1 range is a control to a terminal that
            // reads 8-bit controls; other bytes that are no UTF-8 (a name
            // in a Windows code page) are passed as stored.
            escape(1);
        } else {
            const size_t count = sequence == 0 ? 1 : sequence;
            if (at + count >= capacity)
                break;
            memcpy(out + at, bytes + i, count);
            at += count;
            i += count;
        }
    }
    if (capacity != 0)
        out[at] = '\0';
    return out;
}

bool detail::Extent::cover(uint64_t offset, uint64_t size, const char* what)
{
    const uint64_t length = static_cast<uint64_t>(fileLength);
    // Compared by subtraction, since offset + size come from the file and their sum could wrap. In
    // a file of 100 bytes, offset 90 with size 20 fails because 20 > 10. Past this test the sum
    // below is at most the file's length.
    if (offset > length || size > length - offset) {
        fail(error, Status::Damaged, "is damaged: it is cut off (its %s run past the end of the file)", what);
        return false;
    }
    // The end only grows, so tables may overlap and be taken in any order.
    if (offset + size > end)
        end = offset + size;
    return true;
}

}  // namespace farrowdeck::reader
