#pragma once
// Two SHA-256 streams hashed together. The SHA extensions' round
// instruction takes several cycles before its result can be used but the
// processor can start another every cycle or two, so one stream leaves it
// idle most of the time; two independent streams interleaved in one loop
// run nearly twice as fast as one after the other. The portable block
// function gains nothing from that and simply does one after the other.
// Shared with the stub like Sha256.h: C headers only, nothing that throws
// or allocates.

#include "support/Sha256.h"

namespace farrowdeck::sha256 {

#ifdef FARROWDECK_SHA256_SHANI
// Four rounds of each stream, as in compressShaNi (the same schedule steps
// and loop): stream 0's registers end in 0, stream 1's in 1. The
// instructions alternate between the streams, so each waits on its own
// results while the other's run.
#define FARROWDECK_SHA256_GROUP_PAIR(group, extend, prepare, current0, next0, previous0, current1, next1,     \
                                     previous1)                                                                \
    {                                                                                                          \
        const __m128i constants = _mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants) + (group));  \
        message0 = _mm_add_epi32(current0, constants);                                                         \
        message1 = _mm_add_epi32(current1, constants);                                                         \
    }                                                                                                          \
    cdgh0 = _mm_sha256rnds2_epu32(cdgh0, abef0, message0);                                                     \
    cdgh1 = _mm_sha256rnds2_epu32(cdgh1, abef1, message1);                                                     \
    if (extend) {                                                                                              \
        next0 = _mm_sha256msg2_epu32(_mm_add_epi32(next0, _mm_alignr_epi8(current0, previous0, 4)), current0); \
        next1 = _mm_sha256msg2_epu32(_mm_add_epi32(next1, _mm_alignr_epi8(current1, previous1, 4)), current1); \
    }                                                                                                          \
    abef0 = _mm_sha256rnds2_epu32(abef0, cdgh0, _mm_shuffle_epi32(message0, 0x0E));                            \
    abef1 = _mm_sha256rnds2_epu32(abef1, cdgh1, _mm_shuffle_epi32(message1, 0x0E));                            \
    if (prepare) {                                                                                             \
        previous0 = _mm_sha256msg1_epu32(previous0, current0);                                                 \
        previous1 = _mm_sha256msg1_epu32(previous1, current1);                                                 \
    }

__attribute__((target("sha,sse4.1,ssse3"))) inline void loadShaNiState(const uint32_t* h, __m128i* abef,
                                                                       __m128i* cdgh)
{
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    *abef = _mm_alignr_epi8(cdab, efgh, 8);
    *cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
}

__attribute__((target("sha,sse4.1,ssse3"))) inline void storeShaNiState(uint32_t* h, __m128i abef, __m128i cdgh)
{
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

__attribute__((target("sha,sse4.1,ssse3"))) inline void compressPairShaNi(uint32_t* h0, const uint8_t* data0,
                                                                          uint32_t* h1, const uint8_t* data1,
                                                                          size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i abef0, cdgh0, abef1, cdgh1;
    loadShaNiState(h0, &abef0, &cdgh0);
    loadShaNiState(h1, &abef1, &cdgh1);
    for (; blocks > 0; --blocks, data0 += BlockLength, data1 += BlockLength) {
        const __m128i savedAbef0 = abef0, savedCdgh0 = cdgh0;
        const __m128i savedAbef1 = abef1, savedCdgh1 = cdgh1;
        const auto* words0 = reinterpret_cast<const __m128i*>(data0);
        const auto* words1 = reinterpret_cast<const __m128i*>(data1);
        __m128i a0 = _mm_shuffle_epi8(_mm_loadu_si128(words0), byteSwap);
        __m128i b0 = _mm_shuffle_epi8(_mm_loadu_si128(words0 + 1), byteSwap);
        __m128i c0 = _mm_shuffle_epi8(_mm_loadu_si128(words0 + 2), byteSwap);
        __m128i d0 = _mm_shuffle_epi8(_mm_loadu_si128(words0 + 3), byteSwap);
        __m128i a1 = _mm_shuffle_epi8(_mm_loadu_si128(words1), byteSwap);
        __m128i b1 = _mm_shuffle_epi8(_mm_loadu_si128(words1 + 1), byteSwap);
        __m128i c1 = _mm_shuffle_epi8(_mm_loadu_si128(words1 + 2), byteSwap);
        __m128i d1 = _mm_shuffle_epi8(_mm_loadu_si128(words1 + 3), byteSwap);
        __m128i message0, message1;
        FARROWDECK_SHA256_GROUP_PAIR(0, false, false, a0, b0, d0, a1, b1, d1)
        FARROWDECK_SHA256_GROUP_PAIR(1, false, true, b0, c0, a0, b1, c1, a1)
        FARROWDECK_SHA256_GROUP_PAIR(2, false, true, c0, d0, b0, c1, d1, b1)
        FARROWDECK_SHA256_GROUP_PAIR(3, true, true, d0, a0, c0, d1, a1, c1)
        for (int group = 4; group < 16; group += 4) {
            FARROWDECK_SHA256_GROUP_PAIR(group, true, true, a0, b0, d0, a1, b1, d1)
            FARROWDECK_SHA256_GROUP_PAIR(group + 1, true, true, b0, c0, a0, b1, c1, a1)
            FARROWDECK_SHA256_GROUP_PAIR(group + 2, true, true, c0, d0, b0, c1, d1, b1)
            FARROWDECK_SHA256_GROUP_PAIR(group + 3, true, true, d0, a0, c0, d1, a1, c1)
        }
        abef0 = _mm_add_epi32(abef0, savedAbef0);
        cdgh0 = _mm_add_epi32(cdgh0, savedCdgh0);
        abef1 = _mm_add_epi32(abef1, savedAbef1);
        cdgh1 = _mm_add_epi32(cdgh1, savedCdgh1);
    }
    storeShaNiState(h0, abef0, cdgh0);
    storeShaNiState(h1, abef1, cdgh1);
}
#undef FARROWDECK_SHA256_GROUP_PAIR
#endif

// `blocks` whole blocks of each stream, with the block function in use.
inline void compressPair(uint32_t* h0, const uint8_t* data0, uint32_t* h1, const uint8_t* data1, size_t blocks)
{
    if (blocks == 0)
        return;
#ifdef FARROWDECK_SHA256_SHANI
    if (engine() == 2) {
        compressPairShaNi(h0, data0, h1, data1, blocks);
        return;
    }
#endif
    compressPortable(h0, data0, blocks);
    compressPortable(h1, data1, blocks);
}

// Tops up the state's partial block from `*data`. Returns the block once it
// is whole (the state then holds no partial block, and the caller hashes it
// before anything is added again); null when there was none or it is still
// partial, in which case every byte went into it.
inline const uint8_t* completePending(State* state, const uint8_t** data, size_t* count)
{
    if (state->pendingLength == 0)
        return nullptr;
    const size_t room = BlockLength - state->pendingLength;
    const size_t take = *count < room ? *count : room;
    memcpy(state->pending + state->pendingLength, *data, take);
    state->pendingLength += take;
    *data += take;
    *count -= take;
    if (state->pendingLength < BlockLength)
        return nullptr;
    state->pendingLength = 0;
    return state->pending;
}

// Adds `count0` bytes to stream 0 and `count1` bytes to stream 1 (two
// different states). Their whole blocks are hashed in pairs as far as both
// have them, the rest one stream at a time, so the counts may differ and
// each stream may be anywhere within a block: the result is that of add()
// on each.
inline void addPair(State* state0, const void* bytes0, size_t count0, State* state1, const void* bytes1,
                    size_t count1)
{
    const auto* data0 = static_cast<const uint8_t*>(bytes0);
    const auto* data1 = static_cast<const uint8_t*>(bytes1);
    state0->length += count0;
    state1->length += count1;
    const uint8_t* first0 = completePending(state0, &data0, &count0);
    const uint8_t* first1 = completePending(state1, &data1, &count1);
    // A partial block just completed is hashed alone: one block a call,
    // where calls bring thousands.
    if (first0)
        compress(state0->h, first0, 1);
    if (first1)
        compress(state1->h, first1, 1);

    const size_t blocks0 = count0 / BlockLength;
    const size_t blocks1 = count1 / BlockLength;
    const size_t both = blocks0 < blocks1 ? blocks0 : blocks1;
    compressPair(state0->h, data0, state1->h, data1, both);
    if (blocks0 > both)
        compress(state0->h, data0 + both * BlockLength, blocks0 - both);
    if (blocks1 > both)
        compress(state1->h, data1 + both * BlockLength, blocks1 - both);
    data0 += blocks0 * BlockLength;
    count0 -= blocks0 * BlockLength;
    data1 += blocks1 * BlockLength;
    count1 -= blocks1 * BlockLength;
    // What is left is shorter than a block; a state still holding a partial
    // block took every byte above, so it has none left here.
    if (count0 > 0) {
        memcpy(state0->pending, data0, count0);
        state0->pendingLength = count0;
    }
    if (count1 > 0) {
        memcpy(state1->pending, data1, count1);
        state1->pendingLength = count1;
    }
}

}  // namespace farrowdeck::sha256
