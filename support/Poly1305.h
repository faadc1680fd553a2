#pragma once
// Poly1305 as RFC 8439 has it, for the stubs and the Windows programs. The
// accumulator and the key's r are three limbs of 44, 44 and 42 bits, so a
// block is nine 64 x 64 -> 128-bit products and a few carries: no branch
// and no table depends on the key or the message, and the final reduction
// chooses by mask.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/Wipe.h"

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
};

inline constexpr uint64_t Mask44 = 0xfffffffffff;
inline constexpr uint64_t Mask42 = 0x3ffffffffff;

inline uint64_t load64(const uint8_t* p)
{
    uint64_t x = 0;
    for (int i = 7; i >= 0; --i)
        x = (x << 8) | p[i];
    return x;
}

inline void store64(uint8_t* p, uint64_t x)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(x >> (8 * i));
}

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
    blocks(state, data, whole, uint64_t{1} << 40);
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
