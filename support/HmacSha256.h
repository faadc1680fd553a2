#pragma once
// HMAC-SHA256 (RFC 2104) over the compact SHA-256, and the two things made
// of it that encrypted sets need: PBKDF2 with one iteration, as scrypt
// uses it (RFC 7914), and HKDF (RFC 5869). C headers only, for the stubs.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/Sha256.h"
#include "support/Wipe.h"

namespace farrowdeck::hmac {

struct State {
    sha256::State inner;
    sha256::State outer;
};

inline void begin(State* state, const uint8_t* key, size_t keyLength)
{
    uint8_t block[sha256::BlockLength] = {};
    if (keyLength > sha256::BlockLength) {
        sha256::begin(&state->inner);
        sha256::add(&state->inner, key, keyLength);
        sha256::finish(&state->inner, block);
    } else if (keyLength > 0) {
        memcpy(block, key, keyLength);
    }
    for (uint8_t& byte : block)
        byte ^= 0x36;
    sha256::begin(&state->inner);
    sha256::add(&state->inner, block, sizeof block);
    for (uint8_t& byte : block)
        byte ^= 0x36 ^ 0x5c;
    sha256::begin(&state->outer);
    sha256::add(&state->outer, block, sizeof block);
    wipeSecret(block, sizeof block);
}

inline void add(State* state, const void* bytes, size_t count)
{
    if (count > 0)  // `bytes` may then be null, which memcpy must not see
        sha256::add(&state->inner, bytes, count);
}

inline void finish(State* state, uint8_t* out)
{
    uint8_t innerDigest[sha256::DigestLength];
    sha256::finish(&state->inner, innerDigest);
    sha256::add(&state->outer, innerDigest, sizeof innerDigest);
    sha256::finish(&state->outer, out);
    wipeSecret(innerDigest, sizeof innerDigest);
}

// PBKDF2-HMAC-SHA256 with a single iteration: block i of the output is
// HMAC(password, salt || i), i counting from 1 as a big-endian word.
inline void pbkdf2Once(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                       uint8_t* out, size_t outLength)
{
    State keyed;
    begin(&keyed, password, passwordLength);
    uint8_t block[sha256::DigestLength];
    for (uint32_t index = 1; outLength > 0; ++index) {
        State state = keyed;
        add(&state, salt, saltLength);
        const uint8_t counter[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                                    static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
        add(&state, counter, sizeof counter);
        finish(&state, block);
        const size_t take = outLength < sizeof block ? outLength : sizeof block;
        memcpy(out, block, take);
        out += take;
        outLength -= take;
    }
    wipeSecret(&keyed, sizeof keyed);
    wipeSecret(block, sizeof block);
}

// HKDF-SHA256: the pseudorandom key from `secret` and `salt` (an empty salt
// stands for 32 zero bytes), expanded with `info` into `outLength` bytes
// (at most 255 blocks).
inline void hkdf(const uint8_t* secret, size_t secretLength, const uint8_t* salt, size_t saltLength,
                 const uint8_t* info, size_t infoLength, uint8_t* out, size_t outLength)
{
    static constexpr uint8_t NoSalt[sha256::DigestLength] = {};
    uint8_t prk[sha256::DigestLength];
    State state;
    if (saltLength == 0)
        begin(&state, NoSalt, sizeof NoSalt);
    else
        begin(&state, salt, saltLength);
    add(&state, secret, secretLength);
    finish(&state, prk);

    uint8_t block[sha256::DigestLength];
    size_t previous = 0;
    for (uint8_t index = 1; outLength > 0; ++index) {
        begin(&state, prk, sizeof prk);
        add(&state, block, previous);
        add(&state, info, infoLength);
        add(&state, &index, 1);
        finish(&state, block);
        previous = sizeof block;
        const size_t take = outLength < sizeof block ? outLength : sizeof block;
        memcpy(out, block, take);
        out += take;
        outLength -= take;
    }
    wipeSecret(prk, sizeof prk);
    wipeSecret(block, sizeof block);
    wipeSecret(&state, sizeof state);
}

}  // namespace farrowdeck::hmac
