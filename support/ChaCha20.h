#pragma once
// ChaCha20 as RFC 8439 has it (a 32-byte key, a 12-byte nonce, a 32-bit
// block counter), for the stubs and the Windows programs. Additions,
// rotations and exclusive-ors only: nothing depends on the key's value for
// its timing. Eight blocks at a time in AVX2 registers where the processor
// has them (chosen as the XOR chooses), else four in SSE2 registers, which
// every x86-64 processor has; one block at a time for the tail.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/LittleEndian.h"
#include "support/Wipe.h"
#include "support/XorCore.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FARROWDECK_CHACHA_SSE2 1
#include <emmintrin.h>
#endif

namespace farrowdeck::chacha20 {

inline constexpr size_t KeyLength = 32;
inline constexpr size_t NonceLength = 12;
inline constexpr size_t BlockLength = 64;

inline uint32_t rotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The sixteen words a block starts from; word 12 is the block counter.
inline void initialState(uint32_t* state, const uint8_t* key, const uint8_t* nonce, uint32_t counter)
{
    state[0] = 0x61707865;  // "expand 32-byte k"
    state[1] = 0x3320646e;
    state[2] = 0x79622d32;
    state[3] = 0x6b206574;
    for (int i = 0; i < 8; ++i)
        state[4 + i] = le::load32(key + 4 * i);
    state[12] = counter;
    for (int i = 0; i < 3; ++i)
        state[13 + i] = le::load32(nonce + 4 * i);
}

#define FARROWDECK_CHACHA_QUARTER(a, b, c, d) \
    a += b, d = rotateLeft(d ^ a, 16);        \
    c += d, b = rotateLeft(b ^ c, 12);        \
    a += b, d = rotateLeft(d ^ a, 8);         \
    c += d, b = rotateLeft(b ^ c, 7)

// One 64-byte block of keystream from `state`.
inline void block(const uint32_t* state, uint8_t* out)
{
    uint32_t x[16];
    memcpy(x, state, sizeof x);
    for (int round = 0; round < 10; ++round) {
        FARROWDECK_CHACHA_QUARTER(x[0], x[4], x[8], x[12]);
        FARROWDECK_CHACHA_QUARTER(x[1], x[5], x[9], x[13]);
        FARROWDECK_CHACHA_QUARTER(x[2], x[6], x[10], x[14]);
        FARROWDECK_CHACHA_QUARTER(x[3], x[7], x[11], x[15]);
        FARROWDECK_CHACHA_QUARTER(x[0], x[5], x[10], x[15]);
        FARROWDECK_CHACHA_QUARTER(x[1], x[6], x[11], x[12]);
        FARROWDECK_CHACHA_QUARTER(x[2], x[7], x[8], x[13]);
        FARROWDECK_CHACHA_QUARTER(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; ++i)
        le::store32(out + 4 * i, x[i] + state[i]);
}
#undef FARROWDECK_CHACHA_QUARTER

#ifdef FARROWDECK_CHACHA_SSE2
// Four blocks (counters state[12] .. state[12] + 3): register i holds word
// i of all four, so each quarter round is the scalar one on four lanes.
// The 256 bytes of keystream are XORed into `in` and written to `out`.
inline __m128i rotateLanes(__m128i x, int n)
{
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}

#define FARROWDECK_CHACHA_QUARTER4(a, b, c, d)                        \
    a = _mm_add_epi32(a, b), d = rotateLanes(_mm_xor_si128(d, a), 16); \
    c = _mm_add_epi32(c, d), b = rotateLanes(_mm_xor_si128(b, c), 12); \
    a = _mm_add_epi32(a, b), d = rotateLanes(_mm_xor_si128(d, a), 8);  \
    c = _mm_add_epi32(c, d), b = rotateLanes(_mm_xor_si128(b, c), 7)

inline void xorFourBlocks(const uint32_t* state, const uint8_t* in, uint8_t* out)
{
    __m128i start[16];
    for (int i = 0; i < 16; ++i)
        start[i] = _mm_set1_epi32(static_cast<int>(state[i]));
    start[12] = _mm_add_epi32(start[12], _mm_set_epi32(3, 2, 1, 0));
    __m128i x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = start[i];
    for (int round = 0; round < 10; ++round) {
        FARROWDECK_CHACHA_QUARTER4(x[0], x[4], x[8], x[12]);
        FARROWDECK_CHACHA_QUARTER4(x[1], x[5], x[9], x[13]);
        FARROWDECK_CHACHA_QUARTER4(x[2], x[6], x[10], x[14]);
        FARROWDECK_CHACHA_QUARTER4(x[3], x[7], x[11], x[15]);
        FARROWDECK_CHACHA_QUARTER4(x[0], x[5], x[10], x[15]);
        FARROWDECK_CHACHA_QUARTER4(x[1], x[6], x[11], x[12]);
        FARROWDECK_CHACHA_QUARTER4(x[2], x[7], x[8], x[13]);
        FARROWDECK_CHACHA_QUARTER4(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; ++i)
        x[i] = _mm_add_epi32(x[i], start[i]);
    // Transpose each group of four words from "word of four blocks" to
    // "four words of one block", then XOR 16 bytes at a time.
    for (int group = 0; group < 4; ++group) {
        const __m128i a = x[4 * group], b = x[4 * group + 1], c = x[4 * group + 2], d = x[4 * group + 3];
        const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
        const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
        const __m128i rows[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
                                 _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1)};
        for (int blockIndex = 0; blockIndex < 4; ++blockIndex) {
            const size_t at = BlockLength * blockIndex + 16 * group;
            const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_xor_si128(data, rows[blockIndex]));
        }
    }
}
#undef FARROWDECK_CHACHA_QUARTER4
#endif

#ifdef FARROWDECK_XOR_AVX2
// Eight blocks (counters state[12] .. state[12] + 7) in AVX2 registers, as
// the four-block form; rotations by 16 and 8 are byte shuffles.
#define FARROWDECK_CHACHA_ROTATE8(x, n) _mm256_or_si256(_mm256_slli_epi32(x, n), _mm256_srli_epi32(x, 32 - (n)))
#define FARROWDECK_CHACHA_QUARTER8(a, b, c, d)                                                  \
    a = _mm256_add_epi32(a, b), d = _mm256_shuffle_epi8(_mm256_xor_si256(d, a), rotate16);     \
    c = _mm256_add_epi32(c, d), b = FARROWDECK_CHACHA_ROTATE8(_mm256_xor_si256(b, c), 12);     \
    a = _mm256_add_epi32(a, b), d = _mm256_shuffle_epi8(_mm256_xor_si256(d, a), rotate8);      \
    c = _mm256_add_epi32(c, d), b = FARROWDECK_CHACHA_ROTATE8(_mm256_xor_si256(b, c), 7)

__attribute__((target("avx2"))) inline void xorEightBlocks(const uint32_t* state, const uint8_t* in, uint8_t* out)
{
    const __m256i rotate16 = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15, 14, 9,
                                             8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
    const __m256i rotate8 = _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3, 14, 13, 12, 15, 10,
                                            9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
    __m256i start[16];
    for (int i = 0; i < 16; ++i)
        start[i] = _mm256_set1_epi32(static_cast<int>(state[i]));
    start[12] = _mm256_add_epi32(start[12], _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    __m256i x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = start[i];
    for (int round = 0; round < 10; ++round) {
        FARROWDECK_CHACHA_QUARTER8(x[0], x[4], x[8], x[12]);
        FARROWDECK_CHACHA_QUARTER8(x[1], x[5], x[9], x[13]);
        FARROWDECK_CHACHA_QUARTER8(x[2], x[6], x[10], x[14]);
        FARROWDECK_CHACHA_QUARTER8(x[3], x[7], x[11], x[15]);
        FARROWDECK_CHACHA_QUARTER8(x[0], x[5], x[10], x[15]);
        FARROWDECK_CHACHA_QUARTER8(x[1], x[6], x[11], x[12]);
        FARROWDECK_CHACHA_QUARTER8(x[2], x[7], x[8], x[13]);
        FARROWDECK_CHACHA_QUARTER8(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; ++i)
        x[i] = _mm256_add_epi32(x[i], start[i]);
    // As in the four-block form, per 128-bit half: the low half holds
    // blocks 0 to 3, the high half blocks 4 to 7.
    for (int group = 0; group < 4; ++group) {
        const __m256i a = x[4 * group], b = x[4 * group + 1], c = x[4 * group + 2], d = x[4 * group + 3];
        const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
        const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
        const __m256i rows[4] = {_mm256_unpacklo_epi64(ab0, cd0), _mm256_unpackhi_epi64(ab0, cd0),
                                 _mm256_unpacklo_epi64(ab1, cd1), _mm256_unpackhi_epi64(ab1, cd1)};
        for (int blockIndex = 0; blockIndex < 4; ++blockIndex) {
            const size_t low = BlockLength * blockIndex + 16 * group;
            const size_t high = low + 4 * BlockLength;
            const __m128i lowData = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + low));
            const __m128i highData = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + low),
                             _mm_xor_si128(lowData, _mm256_castsi256_si128(rows[blockIndex])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + high),
                             _mm_xor_si128(highData, _mm256_extracti128_si256(rows[blockIndex], 1)));
        }
    }
    // The compiler leaves this out at -Os; without it the SSE code that
    // runs next pays for the dirty upper halves.
    _mm256_zeroupper();
}
#undef FARROWDECK_CHACHA_QUARTER8
#undef FARROWDECK_CHACHA_ROTATE8
#endif

#ifdef FARROWDECK_TEST_SEAMS
// Whether the eight-block form may run: tests turn it off to check the
// four-block form on a processor that has AVX2 (test builds only).
inline bool g_allowAvx2 = true;

inline bool useAvx2(bool wanted)
{
    g_allowAvx2 = wanted;
    return xorcore::avx2Usable(wanted);
}

inline bool avx2Allowed()
{
    return g_allowAvx2;
}
#else
constexpr bool avx2Allowed()
{
    return true;
}
#endif

// XORs the keystream that starts at block `counter` into `length` bytes of
// `in`, writing `out` (which may be `in`). The counter must not wrap: 256
// GiB at most from counter 0, far beyond a chunk.
inline void xorStream(const uint8_t* key, const uint8_t* nonce, uint32_t counter, const uint8_t* in, uint8_t* out,
                      size_t length)
{
    uint32_t state[16];
    initialState(state, key, nonce, counter);
#ifdef FARROWDECK_XOR_AVX2
    if (length >= 8 * BlockLength && avx2Allowed() && xorcore::haveAvx2()) {
        for (; length >= 8 * BlockLength; length -= 8 * BlockLength, in += 8 * BlockLength, out += 8 * BlockLength) {
            xorEightBlocks(state, in, out);
            state[12] += 8;
        }
    }
#endif
#ifdef FARROWDECK_CHACHA_SSE2
    for (; length >= 4 * BlockLength; length -= 4 * BlockLength, in += 4 * BlockLength, out += 4 * BlockLength) {
        xorFourBlocks(state, in, out);
        state[12] += 4;
    }
#endif
    uint8_t keystream[BlockLength];
    while (length > 0) {
        block(state, keystream);
        ++state[12];
        const size_t take = length < BlockLength ? length : BlockLength;
        for (size_t i = 0; i < take; ++i)
            out[i] = static_cast<uint8_t>(in[i] ^ keystream[i]);
        in += take;
        out += take;
        length -= take;
    }
    wipeSecret(state, sizeof state);
    wipeSecret(keystream, sizeof keystream);
}

}  // namespace farrowdeck::chacha20
