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
// for a line too long to match.
template <typename ReadByte>
long assembleLine(ReadByte readByte, uint8_t* out, size_t capacity)
{
    size_t length = 0;
    bool tooLong = false;
    bool any = false;
    // A carriage return past `capacity` that may still turn out to be the
    // line's end.
    bool pendingReturn = false;
    uint8_t byte;
    // One byte at a time: whatever follows the line stays unread.
    while (readByte(&byte)) {
        any = true;
        if (byte == '\n')
            break;
        if (pendingReturn) {
            tooLong = true;
            pendingReturn = false;
        }
        if (length < capacity)
            out[length++] = byte;
        else if (byte == '\r' && !tooLong)
            pendingReturn = true;
        else
            tooLong = true;
    }
    if (!any)
        return -1;
    if (tooLong)
        return static_cast<long>(capacity) + 1;
    return static_cast<long>(format::passwordLength(reinterpret_cast<const char*>(out), length));
}

}  // namespace farrowdeck::stub
