#pragma once
// Poly1305 as RFC 8439 has it, for the stubs and the Windows programs. The
// accumulator and the key's r are three limbs of 44, 44 and 42 bits, so a
// block is nine 64 x 64 -> 128-bit products and a few carries: no branch
// and no table depends on the key or the message, and the final reduction
// chooses by mask. Long runs of blocks go four at a time through AVX2
// registers where the processor has them (chosen as the XOR chooses).

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/LittleEndian.h"
#include "support/Wipe.h"
#include "support/XorCore.h"

namespace farrowdeck::poly1305 {

inline constexpr size_t KeyLength = 32;
inline constexpr size_t TagLength = 16;
inline constexpr size_t BlockLength = 16;

using Wide = unsigned __int128;

struct State {
    uint64_t r[3];
    uint64_t h[3];
    uint64_t pad[2];
    uint8_t pending[BlockLength];
    size_t pendingLength;
    // r^4, r^3, r^2 and r in five 26-bit limbs each, for the four-lane
    // form; worked out on its first run.
    uint32_t powers[4][5];
    bool havePowers;
};

inline constexpr uint64_t Mask44 = 0xfffffffffff;
inline constexpr uint64_t Mask42 = 0x3ffffffffff;

using le::load64;
using le::store64;

inline void begin(State* state, const uint8_t* key)
{
    const uint64_t t0 = load64(key);
    const uint64_t t1 = load64(key + 8);
    // r with the bits RFC 8439 clamps cleared.
    state->r[0] = t0 & 0xffc0fffffff;
    state->r[1] = ((t0 >> 44) | (t1 << 20)) & 0xfffffc0ffff;
    state->r[2] = (t1 >> 24) & 0x00ffffffc0f;
    state->h[0] = state->h[1] = state->h[2] = 0;
    state->pad[0] = load64(key + 16);
    state->pad[1] = load64(key + 24);
    state->pendingLength = 0;
    state->havePowers = false;
}

// Whole 16-byte blocks; `highBit` is 2^128 in limb form for a full block,
// 0 for the padded last one (which carries its own 1 byte).
inline void blocks(State* state, const uint8_t* data, size_t count, uint64_t highBit)
{
    const uint64_t r0 = state->r[0], r1 = state->r[1], r2 = state->r[2];
    const uint64_t s1 = r1 * (5 << 2), s2 = r2 * (5 << 2);
    uint64_t h0 = state->h[0], h1 = state->h[1], h2 = state->h[2];
    for (; count >= BlockLength; count -= BlockLength, data += BlockLength) {
        const uint64_t t0 = load64(data);
        const uint64_t t1 = load64(data + 8);
        h0 += t0 & Mask44;
        h1 += ((t0 >> 44) | (t1 << 20)) & Mask44;
        h2 += ((t1 >> 24) & Mask42) | highBit;

        const Wide d0 = Wide{h0} * r0 + Wide{h1} * s2 + Wide{h2} * s1;
        Wide d1 = Wide{h0} * r1 + Wide{h1} * r0 + Wide{h2} * s2;
        Wide d2 = Wide{h0} * r2 + Wide{h1} * r1 + Wide{h2} * r0;
        uint64_t carry = static_cast<uint64_t>(d0 >> 44);
        h0 = static_cast<uint64_t>(d0) & Mask44;
        d1 += carry;
        carry = static_cast<uint64_t>(d1 >> 44);
        h1 = static_cast<uint64_t>(d1) & Mask44;
        d2 += carry;
        carry = static_cast<uint64_t>(d2 >> 42);
        h2 = static_cast<uint64_t>(d2) & Mask42;
        h0 += carry * 5;
        carry = h0 >> 44;
        h0 &= Mask44;
        h1 += carry;
    }
    state->h[0] = h0, state->h[1] = h1, state->h[2] = h2;
}

#ifdef FARROWDECK_XOR_AVX2
// Four blocks at a time: lane i of the accumulator takes blocks i, i + 4,
// i + 8 ... and is multiplied by r^4 at each step; the last step
// multiplies the four lanes by r^4, r^3, r^2 and r, and their sum is what
// the one-block loop would have reached. Limbs of 26 bits in 64-bit lanes
// leave room for the 32 x 32 -> 64-bit products and lazy carries.
inline constexpr uint64_t Mask26 = 0x3ffffff;

// 44-bit limbs (lazily carried) to 26-bit ones, and back; both only move
// bits, so a limb a little over its width carries on into the next.
inline void toLimbs26(const uint64_t* h, uint64_t* limbs)
{
    limbs[0] = h[0] & Mask26;
    limbs[1] = (h[0] >> 26) + ((h[1] << 18) & Mask26);
    limbs[2] = (h[1] >> 8) & Mask26;
    limbs[3] = (h[1] >> 34) + ((h[2] << 10) & Mask26);
    limbs[4] = h[2] >> 16;
}

inline void fromLimbs26(const uint64_t* limbs, uint64_t* h)
{
    uint64_t t = limbs[0] + (limbs[1] << 26);
    h[0] = t & Mask44;
    t = (t >> 44) + (limbs[2] << 8) + (limbs[3] << 34);
    h[1] = t & Mask44;
    t = (t >> 44) + (limbs[4] << 16);
    h[2] = t & Mask42;
    h[0] += (t >> 42) * 5;
}

// r, r^2, r^3 and r^4 by the one-block loop itself: a zero block with no
// high bit multiplies the accumulator by r.
inline void computePowers(State* state)
{
    static constexpr uint8_t Zero[BlockLength] = {};
    State power;
    memcpy(power.r, state->r, sizeof power.r);
    memcpy(power.h, state->r, sizeof power.h);
    uint64_t limbs[5];
    for (int k = 3; k >= 0; --k) {
        if (k < 3)
            blocks(&power, Zero, BlockLength, 0);
        toLimbs26(power.h, limbs);
        for (int i = 0; i < 5; ++i)
            state->powers[k][i] = static_cast<uint32_t>(limbs[i]);
    }
    state->havePowers = true;
    wipeSecret(&power, sizeof power);
    wipeSecret(limbs, sizeof limbs);
}

#define FARROWDECK_POLY_AVX2 __attribute__((target("avx2"), always_inline)) inline

FARROWDECK_POLY_AVX2 __m256i product(__m256i a, __m256i b) { return _mm256_mul_epu32(a, b); }

FARROWDECK_POLY_AVX2 __m256i sum(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }

// h = h * r lane by lane, s[i] = 5 r[i] standing for r[i] 2^130 = 5 r[i].
// The carries leave every limb within 2^26 and a few bits.
FARROWDECK_POLY_AVX2 void multiplyLanes(__m256i* h, const __m256i* r, const __m256i* s)
{
    __m256i d0 = sum(sum(sum(product(h[0], r[0]), product(h[1], s[4])), sum(product(h[2], s[3]), product(h[3], s[2]))),
                     product(h[4], s[1]));
    __m256i d1 = sum(sum(sum(product(h[0], r[1]), product(h[1], r[0])), sum(product(h[2], s[4]), product(h[3], s[3]))),
                     product(h[4], s[2]));
    __m256i d2 = sum(sum(sum(product(h[0], r[2]), product(h[1], r[1])), sum(product(h[2], r[0]), product(h[3], s[4]))),
                     product(h[4], s[3]));
    __m256i d3 = sum(sum(sum(product(h[0], r[3]), product(h[1], r[2])), sum(product(h[2], r[1]), product(h[3], r[0]))),
                     product(h[4], s[4]));
    __m256i d4 = sum(sum(sum(product(h[0], r[4]), product(h[1], r[3])), sum(product(h[2], r[2]), product(h[3], r[1]))),
                     product(h[4], r[0]));
    const __m256i mask = _mm256_set1_epi64x(Mask26);
    __m256i carry = _mm256_srli_epi64(d0, 26);
    d0 = _mm256_and_si256(d0, mask), d1 = sum(d1, carry);
    carry = _mm256_srli_epi64(d3, 26);
    d3 = _mm256_and_si256(d3, mask), d4 = sum(d4, carry);
    carry = _mm256_srli_epi64(d1, 26);
    d1 = _mm256_and_si256(d1, mask), d2 = sum(d2, carry);
    carry = _mm256_srli_epi64(d4, 26);
    d4 = _mm256_and_si256(d4, mask), d0 = sum(d0, sum(carry, _mm256_slli_epi64(carry, 2)));
    carry = _mm256_srli_epi64(d2, 26);
    d2 = _mm256_and_si256(d2, mask), d3 = sum(d3, carry);
    carry = _mm256_srli_epi64(d0, 26);
    d0 = _mm256_and_si256(d0, mask), d1 = sum(d1, carry);
    carry = _mm256_srli_epi64(d3, 26);
    d3 = _mm256_and_si256(d3, mask), d4 = sum(d4, carry);
    h[0] = d0, h[1] = d1, h[2] = d2, h[3] = d3, h[4] = d4;
}

// `count` bytes of whole blocks, a multiple of 64 and at least 64.
__attribute__((target("avx2"))) inline void blocksAvx2(State* state, const uint8_t* data, size_t count)
{
    if (!state->havePowers)
        computePowers(state);
    // The two 32-byte loads of a step unpack to lanes holding blocks 0, 2,
    // 1 and 3, so the last step's powers go in that order.
    const uint32_t (*p)[5] = state->powers;
    __m256i r4[5], s4[5], rLast[5], sLast[5], h[5];
    uint64_t limbs[5];
    toLimbs26(state->h, limbs);
    for (int i = 0; i < 5; ++i) {
        r4[i] = _mm256_set1_epi64x(p[0][i]);
        rLast[i] = _mm256_set_epi64x(p[3][i], p[1][i], p[2][i], p[0][i]);
        s4[i] = sum(r4[i], _mm256_slli_epi64(r4[i], 2));
        sLast[i] = sum(rLast[i], _mm256_slli_epi64(rLast[i], 2));
        h[i] = _mm256_set_epi64x(0, 0, 0, static_cast<int64_t>(limbs[i]));
    }
    const __m256i mask = _mm256_set1_epi64x(Mask26), highBit = _mm256_set1_epi64x(1 << 24);
    for (;;) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        const __m256i low = _mm256_unpacklo_epi64(a, b), high = _mm256_unpackhi_epi64(a, b);
        h[0] = sum(h[0], _mm256_and_si256(low, mask));
        h[1] = sum(h[1], _mm256_and_si256(_mm256_srli_epi64(low, 26), mask));
        h[2] = sum(h[2], _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(low, 52), _mm256_slli_epi64(high, 12)), mask));
        h[3] = sum(h[3], _mm256_and_si256(_mm256_srli_epi64(high, 14), mask));
        h[4] = sum(h[4], _mm256_or_si256(_mm256_srli_epi64(high, 40), highBit));
        data += 64;
        count -= 64;
        const bool last = count < 64;
        multiplyLanes(h, last ? rLast : r4, last ? sLast : s4);
        if (last)
            break;
    }
    // Add the four lanes of each limb.
    for (int i = 0; i < 5; ++i) {
        const __m256i pairs = sum(h[i], _mm256_srli_si256(h[i], 8));
        const __m128i total = _mm_add_epi64(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
        limbs[i] = static_cast<uint64_t>(_mm_cvtsi128_si64(total));
    }
    fromLimbs26(limbs, state->h);
    wipeSecret(limbs, sizeof limbs);
    __m256i* const secrets[] = {r4, s4, rLast, sLast, h};
    for (__m256i* secret : secrets)
        wipeSecret(secret, sizeof r4);
    // Size-optimised builds leave this to the code (the compiler adds it
    // only when optimising for speed): SSE code after dirty upper halves
    // of the registers pays for every instruction.
    _mm256_zeroupper();
}
#undef FARROWDECK_POLY_AVX2
#endif

#ifdef FARROWDECK_TEST_SEAMS
// Whether the four-lane form may run: tests turn it off to check the
// one-block loop on a processor that has AVX2 (test builds only).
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

// Below this many bytes the powers of r and the lanes' set-up cost more
// than the four-lane form saves.
inline constexpr size_t Avx2Minimum = 256;

// Whole blocks with their high bit, the longest run of 64 bytes four at a
// time where that pays.
inline void fullBlocks(State* state, const uint8_t* data, size_t count)
{
#ifdef FARROWDECK_XOR_AVX2
    if (count >= Avx2Minimum && avx2Allowed() && xorcore::haveAvx2()) {
        const size_t run = count - count % 64;
        blocksAvx2(state, data, run);
        data += run;
        count -= run;
    }
#endif
    blocks(state, data, count, uint64_t{1} << 40);
}

inline void add(State* state, const uint8_t* data, size_t count)
{
    if (count == 0)  // `data` may then be null, which memcpy must not see
        return;
    if (state->pendingLength > 0) {
        size_t take = BlockLength - state->pendingLength;
        if (take > count)
            take = count;
        memcpy(state->pending + state->pendingLength, data, take);
        state->pendingLength += take;
        data += take;
        count -= take;
        if (state->pendingLength < BlockLength)
            return;
        blocks(state, state->pending, BlockLength, uint64_t{1} << 40);
        state->pendingLength = 0;
    }
    const size_t whole = count - count % BlockLength;
    fullBlocks(state, data, whole);
    memcpy(state->pending, data + whole, count - whole);
    state->pendingLength = count - whole;
}

// Writes the tag and clears the state.
inline void finish(State* state, uint8_t* tag)
{
    if (state->pendingLength > 0) {
        uint8_t last[BlockLength] = {};
        memcpy(last, state->pending, state->pendingLength);
        last[state->pendingLength] = 1;
        blocks(state, last, BlockLength, 0);
    }
    uint64_t h0 = state->h[0], h1 = state->h[1], h2 = state->h[2];
    uint64_t carry = h1 >> 44;
    h1 &= Mask44;
    h2 += carry;
    carry = h2 >> 42;
    h2 &= Mask42;
    h0 += carry * 5;
    carry = h0 >> 44;
    h0 &= Mask44;
    h1 += carry;
    carry = h1 >> 44;
    h1 &= Mask44;
    h2 += carry;
    carry = h2 >> 42;
    h2 &= Mask42;
    h0 += carry * 5;
    carry = h0 >> 44;
    h0 &= Mask44;
    h1 += carry;

    // h - p = h + 5 - 2^130: when that does not go below zero, it is the
    // reduced value. The choice is a mask, not a branch.
    uint64_t g0 = h0 + 5;
    carry = g0 >> 44;
    g0 &= Mask44;
    uint64_t g1 = h1 + carry;
    carry = g1 >> 44;
    g1 &= Mask44;
    uint64_t g2 = h2 + carry - (uint64_t{1} << 42);
    const uint64_t takeG = (g2 >> 63) - 1;
    h0 = (h0 & ~takeG) | (g0 & takeG);
    h1 = (h1 & ~takeG) | (g1 & takeG);
    h2 = (h2 & ~takeG) | (g2 & takeG);

    const uint64_t t0 = state->pad[0], t1 = state->pad[1];
    h0 += t0 & Mask44;
    carry = h0 >> 44;
    h0 &= Mask44;
    h1 += (((t0 >> 44) | (t1 << 20)) & Mask44) + carry;
    carry = h1 >> 44;
    h1 &= Mask44;
    h2 += ((t1 >> 24) & Mask42) + carry;
    h2 &= Mask42;
    store64(tag, h0 | (h1 << 44));
    store64(tag + 8, (h1 >> 20) | (h2 << 24));
    wipeSecret(state, sizeof *state);
}

}  // namespace farrowdeck::poly1305
