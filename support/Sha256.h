#pragma once
// A compact SHA-256 for the stub, which is linked without libstdc++ and
// must stay small: C headers only, nothing that throws or allocates. On
// processors with the SHA extensions the block function uses them (several
// times faster); elsewhere a portable loop does the same work. Two streams
// hashed together are in Sha256Pair.h. Programs hash through
// support/Digest.h, which picks between this and OpenSSL's.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/Wipe.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FARROWDECK_SHA256_SHANI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace farrowdeck::sha256 {

inline constexpr size_t DigestLength = 32;
inline constexpr size_t BlockLength = 64;

struct State {
    uint32_t h[8];
    uint64_t length;  // bytes added so far
    uint8_t pending[BlockLength];
    size_t pendingLength;
};

alignas(16) inline constexpr uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t rotateRight(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t loadBigEndian(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The portable block function: `blocks` whole 64-byte blocks at `data`.
inline void compressPortable(uint32_t* h, const uint8_t* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += BlockLength) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = loadBigEndian(data + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
            const uint32_t choose = (e & f) ^ (~e & g);
            const uint32_t t1 = k + s1 + choose + RoundConstants[i] + w[i];
            const uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
            const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + s0 + majority;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    }
}

#ifdef FARROWDECK_SHA256_SHANI
// Four rounds with the SHA extensions, which keep the state as two
// registers, ABEF and CDGH, and do two rounds per instruction. The message
// schedule is four words a register: `current` holds the words of this
// group; with `extend`, `next` gets the words four groups ahead finished;
// with `prepare`, `previous` the first half of its schedule step. Groups 0
// to 3 start the schedule and are written out (a macro, so their registers
// and flags are fixed at compile time); from group 4 on every group does
// both steps, so the rest is a loop of four groups, small enough for the
// stub (the words that the last groups compute are never used).
#define FARROWDECK_SHA256_GROUP(group, extend, prepare, current, next, previous)                            \
    message = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants) + (group))); \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);                                                      \
    if (extend)                                                                                             \
        next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4)), current);  \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));                              \
    if (prepare)                                                                                            \
        previous = _mm_sha256msg1_epu32(previous, current);

__attribute__((target("sha,sse4.1,ssse3"))) inline void compressShaNi(uint32_t* h, const uint8_t* data,
                                                                      size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += BlockLength) {
        const __m128i savedAbef = abef;
        const __m128i savedCdgh = cdgh;
        const auto* words = reinterpret_cast<const __m128i*>(data);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(words), byteSwap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byteSwap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byteSwap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byteSwap);
        __m128i message;
        FARROWDECK_SHA256_GROUP(0, false, false, w0, w1, w3)
        FARROWDECK_SHA256_GROUP(1, false, true, w1, w2, w0)
        FARROWDECK_SHA256_GROUP(2, false, true, w2, w3, w1)
        FARROWDECK_SHA256_GROUP(3, true, true, w3, w0, w2)
        for (int group = 4; group < 16; group += 4) {
            FARROWDECK_SHA256_GROUP(group, true, true, w0, w1, w3)
            FARROWDECK_SHA256_GROUP(group + 1, true, true, w1, w2, w0)
            FARROWDECK_SHA256_GROUP(group + 2, true, true, w2, w3, w1)
            FARROWDECK_SHA256_GROUP(group + 3, true, true, w3, w0, w2)
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#undef FARROWDECK_SHA256_GROUP

// Asks the processor itself, as XorCore.h does for AVX2 (the compiler's
// feature check would pull its whole model table into the stub).
inline bool detectShaNi()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
}
#endif

// Which block function runs: 0 not decided yet, 1 portable, 2 SHA
// extensions. Threads may decide at once; they decide alike.
inline int g_engine = 0;

inline bool haveShaNi()
{
#ifdef FARROWDECK_SHA256_SHANI
    return detectShaNi();
#else
    return false;
#endif
}

#ifdef FARROWDECK_TEST_SEAMS
// Tests run both block functions: false forces the portable one, true goes
// back to the processor's best. Returns whether the SHA extensions are used.
inline bool useShaExtensions(bool wanted)
{
    const int engine = wanted && haveShaNi() ? 2 : 1;
    __atomic_store_n(&g_engine, engine, __ATOMIC_RELAXED);
    return engine == 2;
}
#endif

// The block function in use (1 or 2, as g_engine), decided on first use.
inline int engine()
{
    int engine = __atomic_load_n(&g_engine, __ATOMIC_RELAXED);
    if (engine == 0) {
        engine = haveShaNi() ? 2 : 1;
        __atomic_store_n(&g_engine, engine, __ATOMIC_RELAXED);
    }
    return engine;
}

inline bool shaExtensionsInUse()
{
    return engine() == 2;
}

inline void compress(uint32_t* h, const uint8_t* data, size_t blocks)
{
#ifdef FARROWDECK_SHA256_SHANI
    if (engine() == 2) {
        compressShaNi(h, data, blocks);
        return;
    }
#endif
    compressPortable(h, data, blocks);
}

inline void begin(State* state)
{
    static constexpr uint32_t Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(state->h, Initial, sizeof Initial);
    state->length = 0;
    state->pendingLength = 0;
}

inline void add(State* state, const void* bytes, size_t count)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    state->length += count;
    if (state->pendingLength > 0) {
        const size_t take = count < BlockLength - state->pendingLength ? count : BlockLength - state->pendingLength;
        memcpy(state->pending + state->pendingLength, data, take);
        state->pendingLength += take;
        data += take;
        count -= take;
        if (state->pendingLength < BlockLength)
            return;
        compress(state->h, state->pending, 1);
        state->pendingLength = 0;
    }
    const size_t blocks = count / BlockLength;
    if (blocks > 0)
        compress(state->h, data, blocks);
    data += blocks * BlockLength;
    count -= blocks * BlockLength;
    memcpy(state->pending, data, count);
    state->pendingLength = count;
}

// Pads, writes the digest to `out` (DigestLength bytes) and leaves the
// state to be begun again.
inline void finish(State* state, uint8_t* out)
{
    const uint64_t bits = state->length * 8;
    uint8_t tail[2 * BlockLength] = {};
    const size_t pending = state->pendingLength;
    memcpy(tail, state->pending, pending);
    tail[pending] = 0x80;
    const size_t tailLength = pending + 9 <= BlockLength ? BlockLength : 2 * BlockLength;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(state->h, tail, tailLength / BlockLength);
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(state->h[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(state->h[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(state->h[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(state->h[i]);
    }
    // HMAC's states hold what its key made of them.
    wipeSecret(state, sizeof *state);
    wipeSecret(tail, sizeof tail);
}

}  // namespace farrowdeck::sha256
