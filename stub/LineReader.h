#pragma once
// One line of input, the same on every system and read by the rule every
// program of ours reads a password by (format::passwordLength): bytes up to
// a line feed, one carriage return at their end dropped (also after a line
// of exactly `capacity` bytes, as Windows ends every line). C headers only.

#include <stddef.h>
#include <stdint.h>

#include "format/Conventions.h"

namespace farrowdeck::stub {

// `readByte(uint8_t*)` returns false at the end of the input. Returns the
// line's length, -1 when the input ended before any byte, or capacity + 1
// for a line too long to match. At most `capacity` + 2 bytes are read (the
// line, a carriage return and the line feed): once the line cannot fit,
// the reading stops, so endless input (a pipe from /dev/zero) is no
// endless loop; the rest of the line stays unread.
template <typename ReadByte>
long assembleLine(ReadByte readByte, uint8_t* out, size_t capacity)
{
    size_t length = 0;
    bool any = false;
    // A carriage return past `capacity` that may still turn out to be the
    // line's end: it is, when the line feed or the input's end follows.
    bool pendingReturn = false;
    uint8_t byte;
    // One byte at a time: whatever follows the line stays unread.
    while (readByte(&byte)) {
        any = true;
        if (byte == '\n')
            break;
        if (pendingReturn || (length == capacity && byte != '\r'))
            return static_cast<long>(capacity) + 1;
        if (length < capacity)
            out[length++] = byte;
        else
            pendingReturn = true;
    }
    if (!any)
        return -1;
    // That carriage return was the one dropped; one before it stays.
    if (pendingReturn)
        return static_cast<long>(length);
    return static_cast<long>(format::passwordLength(reinterpret_cast<const char*>(out), length));
}

// Reads on to the end of a line that assembleLine found too long, so that
// a console's next question does not get its rest; at most `limit` bytes.
// Returns false when the line had not ended by then or the input did.
template <typename ReadByte>
bool skipRestOfLine(ReadByte readByte, size_t limit)
{
    uint8_t byte;
    for (size_t i = 0; i < limit; ++i) {
        if (!readByte(&byte))
            return false;
        if (byte == '\n')
            return true;
    }
    return false;
}

}  // namespace farrowdeck::stub
