#pragma once
// Console input as the Windows console gives it, UTF-16 a chunk at a time,
// handed to the shared line assembler (LineReader.h) as UTF-8 one byte at a
// time, so a typed line follows the same rules as a redirected one: a
// password of exactly 255 bytes followed by Enter ("\r\n") is taken. Kept
// apart from the console calls so the conversion can be tested anywhere.
// C headers only.

#include <stddef.h>
#include <stdint.h>

#include "support/Wipe.h"

namespace farrowdeck::stub {

// `ReadChunk` is `size_t(uint16_t* units, size_t capacity)`: the UTF-16
// units of the next chunk, 0 at the end of the input. A character split
// between two chunks (a surrogate pair) is joined; a lone surrogate becomes
// U+FFFD, as the system's own conversion makes it.
template <typename ReadChunk>
class ConsoleBytes {
public:
    explicit ConsoleBytes(ReadChunk readChunk) : m_readChunk(readChunk) {}
    // The units and bytes were a typed password's.
    ~ConsoleBytes()
    {
        wipeSecret(m_units, sizeof m_units);
        wipeSecret(m_bytes, sizeof m_bytes);
    }
    ConsoleBytes(const ConsoleBytes&) = delete;
    ConsoleBytes& operator=(const ConsoleBytes&) = delete;

    // The next byte; false at the end of the input. Reads no chunk until
    // the bytes of the last one are used up, so nothing past the line's
    // end is asked for.
    bool next(uint8_t* byte)
    {
        if (m_byteAt == m_byteCount && !encodeNext())
            return false;
        *byte = m_bytes[m_byteAt++];
        return true;
    }

private:
    bool nextUnit(uint16_t* unit)
    {
        if (m_unitAt == m_unitCount) {
            // Once ended, the console is not asked again: it would wait.
            if (m_ended)
                return false;
            m_unitCount = m_readChunk(m_units, sizeof m_units / sizeof m_units[0]);
            m_unitAt = 0;
            if (m_unitCount == 0) {
                m_ended = true;
                return false;
            }
        }
        *unit = m_units[m_unitAt++];
        return true;
    }

    // Decodes the next character and puts its UTF-8 bytes in m_bytes.
    bool encodeNext()
    {
        uint32_t point;
        if (m_hasPending) {
            point = m_pending;
            m_hasPending = false;
        } else {
            uint16_t unit;
            if (!nextUnit(&unit))
                return false;
            point = unit;
        }
        if (point >= 0xd800 && point < 0xdc00) {
            uint16_t low;
            if (nextUnit(&low)) {
                if (low >= 0xdc00 && low < 0xe000)
                    point = 0x10000 + ((point - 0xd800) << 10) + (low - 0xdc00);
                else {
                    // Not the pair's second half: a character of its own.
                    m_pending = low;
                    m_hasPending = true;
                    point = 0xfffd;
                }
            } else {
                point = 0xfffd;
            }
        } else if (point >= 0xdc00 && point < 0xe000) {
            point = 0xfffd;
        }
        m_byteAt = 0;
        if (point < 0x80) {
            m_bytes[0] = static_cast<uint8_t>(point);
            m_byteCount = 1;
        } else if (point < 0x800) {
            m_bytes[0] = static_cast<uint8_t>(0xc0 | (point >> 6));
            m_bytes[1] = static_cast<uint8_t>(0x80 | (point & 0x3f));
            m_byteCount = 2;
        } else if (point < 0x10000) {
            m_bytes[0] = static_cast<uint8_t>(0xe0 | (point >> 12));
            m_bytes[1] = static_cast<uint8_t>(0x80 | ((point >> 6) & 0x3f));
            m_bytes[2] = static_cast<uint8_t>(0x80 | (point & 0x3f));
            m_byteCount = 3;
        } else {
            m_bytes[0] = static_cast<uint8_t>(0xf0 | (point >> 18));
            m_bytes[1] = static_cast<uint8_t>(0x80 | ((point >> 12) & 0x3f));
            m_bytes[2] = static_cast<uint8_t>(0x80 | ((point >> 6) & 0x3f));
            m_bytes[3] = static_cast<uint8_t>(0x80 | (point & 0x3f));
            m_byteCount = 4;
        }
        return true;
    }

    ReadChunk m_readChunk;
    uint16_t m_units[256];
    size_t m_unitCount = 0;
    size_t m_unitAt = 0;
    bool m_ended = false;
    uint16_t m_pending = 0;
    bool m_hasPending = false;
    uint8_t m_bytes[4];
    size_t m_byteCount = 0;
    size_t m_byteAt = 0;
};

}  // namespace farrowdeck::stub
