#pragma once
// The keystream that scrambles the stored password and the payload of a
// classic set: password[j mod L] ^ HeaderKey[j mod 8], starting again at
// every multiple of CopyBlockSize within each file. C headers only.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "format/Header.h"
#include "support/XorCore.h"

namespace farrowdeck::format {

// Fills `stream` (CopyBlockSize bytes) with the payload keystream of one
// block: password[j mod L] ^ HeaderKey[j mod 8]. A block always starts at a
// multiple of CopyBlockSize within its file, so one block's keystream serves
// a whole run. The password must not be empty.
inline void buildPayloadKeystream(uint8_t* stream, const uint8_t* password, size_t passwordLength)
{
    // One period of the combined stream is lcm(L, 8) <= 8 * 255 bytes.
    size_t period = passwordLength;
    while (period % HeaderKeyLength != 0)
        period += passwordLength;
    if (period > static_cast<size_t>(CopyBlockSize))
        period = CopyBlockSize;
    for (size_t j = 0; j < period; ++j)
        stream[j] = static_cast<uint8_t>(password[j % passwordLength] ^
                                         static_cast<uint8_t>(HeaderKey[j % HeaderKeyLength]));
    size_t filled = period;
    while (filled < static_cast<size_t>(CopyBlockSize)) {
        const size_t copy = filled <= CopyBlockSize - filled ? filled : CopyBlockSize - filled;
        // Copying whole multiples of the period keeps the pattern aligned.
        const size_t whole = copy - copy % period;
        memcpy(stream + filled, stream, whole == 0 ? copy : whole);
        filled += whole == 0 ? copy : whole;
    }
}

// The same keystream as a short pattern that stays in the CPU's first-level
// cache: a whole number of its periods (lcm(L, 8) bytes), so XORing a block
// with the pattern over and over from its start gives the bytes of the full
// keystream. Fills `pattern` (PayloadPatternCapacity bytes) and returns the
// pattern's length. The password must not be empty.
inline constexpr size_t PayloadPatternCapacity = 16384;

inline size_t buildPayloadPattern(uint8_t* pattern, const uint8_t* password, size_t passwordLength)
{
    size_t period = passwordLength;
    while (period % HeaderKeyLength != 0)
        period += passwordLength;
    const size_t length = period * (PayloadPatternCapacity / period);
    for (size_t j = 0; j < length; ++j)
        pattern[j] = static_cast<uint8_t>(password[j % passwordLength] ^
                                          static_cast<uint8_t>(HeaderKey[j % HeaderKeyLength]));
    return length;
}

// Scrambles `n` payload bytes that start a block (keystream position 0) with
// a pattern from buildPayloadPattern.
inline void xorPayloadBlock(uint8_t* data, size_t n, const uint8_t* pattern, size_t patternLength)
{
    for (size_t done = 0; done < n; done += patternLength)
        xorcore::xorBytes(data + done, pattern, n - done < patternLength ? n - done : patternLength);
}

// Scrambles (or unscrambles: XOR is its own inverse) the password stored in
// the header.
inline void scramblePassword(uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        bytes[i] ^= static_cast<uint8_t>(HeaderKey[i % HeaderKeyLength]);
}

}  // namespace farrowdeck::format
