#pragma once
// scrypt (RFC 7914) for the stubs and the Windows programs: PBKDF2 spreads
// the password over p blocks of 128 r bytes, each is mixed through n of
// them kept in memory (ROMix over BlockMix over Salsa20/8), and PBKDF2
// draws the key from the result. The caller provides the memory
// (workLength). ROMix's second loop reads the block that the data chose, as
// the function is defined: that address depends on the password, which is
// what makes the function memory-hard and is inherent to it.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/HmacSha256.h"
#include "support/LittleEndian.h"
#include "support/Wipe.h"

namespace farrowdeck::scrypt {

inline constexpr size_t SalsaBlockLength = 64;

// Bytes of memory scrypt(n, r, p) works in: the n blocks of ROMix, three
// more for the block being mixed and BlockMix's two, and PBKDF2's output. 0 when the parameters are out of
// range or the count does not fit.
inline size_t workLength(uint64_t n, uint32_t r, uint32_t p)
{
    if (n < 2 || (n & (n - 1)) != 0 || r == 0 || p == 0)
        return 0;
    if (static_cast<uint64_t>(r) * p >= (uint64_t{1} << 30))
        return 0;
    if (r < 4 && n >= (uint64_t{1} << (16 * r)))  // RFC 7914: n < 2^(128 r / 8)
        return 0;
    const uint64_t blockLength = uint64_t{128} * r;
    const uint64_t limit = SIZE_MAX / 2;
    if (n > limit / blockLength)
        return 0;
    const uint64_t rom = n * blockLength;
    const uint64_t mixing = 3 * blockLength;
    if (p > (limit - rom - mixing) / blockLength)
        return 0;
    return static_cast<size_t>(rom + mixing + blockLength * p);
}

inline uint32_t rotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

#define FARROWDECK_SALSA_QUARTER(a, b, c, d) \
    b ^= rotateLeft(a + d, 7);               \
    c ^= rotateLeft(b + a, 9);               \
    d ^= rotateLeft(c + b, 13);              \
    a ^= rotateLeft(d + c, 18)

// Salsa20/8 on sixteen words in place.
inline void salsa8(uint32_t* block)
{
    uint32_t x[16];
    memcpy(x, block, sizeof x);
    for (int round = 0; round < 8; round += 2) {
        FARROWDECK_SALSA_QUARTER(x[0], x[4], x[8], x[12]);
        FARROWDECK_SALSA_QUARTER(x[5], x[9], x[13], x[1]);
        FARROWDECK_SALSA_QUARTER(x[10], x[14], x[2], x[6]);
        FARROWDECK_SALSA_QUARTER(x[15], x[3], x[7], x[11]);
        FARROWDECK_SALSA_QUARTER(x[0], x[1], x[2], x[3]);
        FARROWDECK_SALSA_QUARTER(x[5], x[6], x[7], x[4]);
        FARROWDECK_SALSA_QUARTER(x[10], x[11], x[8], x[9]);
        FARROWDECK_SALSA_QUARTER(x[15], x[12], x[13], x[14]);
    }
    for (int i = 0; i < 16; ++i)
        block[i] += x[i];
}
#undef FARROWDECK_SALSA_QUARTER

// BlockMix of the 2 r sixteen-word blocks at `in` into `out` (the even
// results first, then the odd ones).
inline void blockMix(const uint32_t* in, uint32_t* out, uint32_t r)
{
    uint32_t x[16];
    memcpy(x, in + (2 * r - 1) * 16, sizeof x);
    for (uint32_t i = 0; i < 2 * r; ++i) {
        for (int k = 0; k < 16; ++k)
            x[k] ^= in[i * 16 + k];
        salsa8(x);
        memcpy(out + ((i & 1) * r + i / 2) * 16, x, sizeof x);
    }
}

// ROMix of one 128 r-byte block (as little-endian words), with `rom`
// room for n such blocks and `mixing` for two.
inline void roMix(uint32_t* block, uint64_t n, uint32_t r, uint32_t* rom, uint32_t* mixing)
{
    const size_t words = size_t{32} * r;
    uint32_t* x = mixing;
    uint32_t* y = mixing + words;
    memcpy(x, block, words * 4);
    for (uint64_t i = 0; i < n; ++i) {
        memcpy(rom + i * words, x, words * 4);
        blockMix(x, y, r);
        uint32_t* swap = x;
        x = y, y = swap;
    }
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t* last = x + (2 * r - 1) * 16;
        const uint64_t j = ((uint64_t{last[1]} << 32) | last[0]) & (n - 1);
        const uint32_t* chosen = rom + j * words;
        for (size_t k = 0; k < words; ++k)
            x[k] ^= chosen[k];
        blockMix(x, y, r);
        uint32_t* swap = x;
        x = y, y = swap;
    }
    memcpy(block, x, words * 4);
}

inline void loadWords(uint32_t* words, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i, bytes += 4)
        words[i] = le::load32(bytes);
}

inline void storeWords(uint8_t* bytes, const uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i, bytes += 4)
        le::store32(bytes, words[i]);
}

// Derives `outLength` bytes; `work` holds workLength(n, r, p) bytes, 4-byte
// aligned, and is cleared before return. The parameters must have passed
// workLength.
inline void derive(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                   uint64_t n, uint32_t r, uint32_t p, void* work, uint8_t* out, size_t outLength)
{
    const size_t blockLength = size_t{128} * r;
    const size_t length = workLength(n, r, p);
    auto* rom = static_cast<uint32_t*>(work);
    uint32_t* mixing = rom + n * (blockLength / 4);
    uint32_t* words = mixing + 2 * (blockLength / 4);
    auto* spread = reinterpret_cast<uint8_t*>(words + blockLength / 4);
    const size_t spreadLength = blockLength * p;
    hmac::pbkdf2Once(password, passwordLength, salt, saltLength, spread, spreadLength);
    for (uint32_t i = 0; i < p; ++i) {
        uint8_t* bytes = spread + i * blockLength;
        loadWords(words, bytes, blockLength / 4);
        roMix(words, n, r, rom, mixing);
        storeWords(bytes, words, blockLength / 4);
    }
    hmac::pbkdf2Once(password, passwordLength, spread, spreadLength, out, outLength);
    wipeSecret(work, length);
}

}  // namespace farrowdeck::scrypt
