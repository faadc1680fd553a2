/*
 * Builds the authenticated cipher from a ChaCha20 keystream and a Poly1305 tag, and passes key
 * derivation on to the scrypt and HMAC helpers. Sealing encrypts first and then tags the
 * ciphertext; opening recomputes the tag from the ciphertext and decrypts only if it matches. Both
 * go through authenticate, so they agree on what the tag covers. No state is kept between calls,
 * so the caller must never use a nonce twice with the same key.
 */
#include <stdlib.h>

#include "support/ChaCha20.h"
#include "support/Crypto.h"
#include "support/HmacSha256.h"
#include "support/LittleEndian.h"
#include "support/Poly1305.h"
#include "support/Scrypt.h"
#include "support/Wipe.h"

// The stubs' and the Windows programs' primitives: our compact ones, with
// scrypt's memory from the heap like everything the stub allocates.

namespace farrowdeck::crypto {
namespace {

// The Poly1305 key is the first half of keystream block 0; the data's
// keystream starts at block 1.
void authenticate(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
                  const uint8_t* cipher, size_t length, uint8_t* tag)
{
    // XORing keystream into zeros leaves the keystream itself, so the buffer has to start cleared.
    uint8_t polyKey[chacha20::BlockLength] = {};
    chacha20::xorStream(key, nonce, 0, polyKey, polyKey, sizeof polyKey);
    poly1305::State mac;
    poly1305::begin(&mac, polyKey);
    static constexpr uint8_t Zeros[poly1305::BlockLength] = {};
    poly1305::add(&mac, aad, aadLength);
    // Pads with zeros to a whole 16-byte block. For 20 bytes, 20 % 16 is 4 and 12 zeros follow;
    // for 32, the outer remainder turns 16 into 0 and nothing is added.
    poly1305::add(&mac, Zeros, (poly1305::BlockLength - aadLength % poly1305::BlockLength) % poly1305::BlockLength);
    poly1305::add(&mac, cipher, length);
    poly1305::add(&mac, Zeros, (poly1305::BlockLength - length % poly1305::BlockLength) % poly1305::BlockLength);
    uint8_t lengths[16];
    // The lengths before padding go in last, so data ending in zeros gets a different tag input
    // from shorter data padded with them.
    le::store64(lengths, aadLength);
    le::store64(lengths + 8, length);
    poly1305::add(&mac, lengths, sizeof lengths);
    poly1305::finish(&mac, tag);
    wipeSecret(polyKey, sizeof polyKey);
}

}  // namespace

void seal(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength, const uint8_t* in,
          size_t length, uint8_t* out, uint8_t* tag)
{
    chacha20::xorStream(key, nonce, 1, in, out, length);
    // Reads the ciphertext from `out`, because when the buffers are the same `in` no longer holds
    // the clear text.
    authenticate(key, nonce, aad, aadLength, out, length, tag);
}

bool open(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength, const uint8_t* in,
          size_t length, uint8_t* out, const uint8_t* tag)
{
    uint8_t expected[TagLength];
    // Must come before decryption, which may overwrite `in`. On a mismatch `out` is never written.
    authenticate(key, nonce, aad, aadLength, in, length, expected);
    const bool authentic = equalInConstantTime(expected, tag, TagLength);
    if (authentic)
        chacha20::xorStream(key, nonce, 1, in, out, length);
    return authentic;
}

size_t scryptMemory(uint64_t n, uint32_t r, uint32_t p)
{
    return scrypt::workLength(n, r, p);
}

KdfResult scrypt(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength, uint64_t n,
                 uint32_t r, uint32_t p, uint8_t* out, size_t outLength)
{
    // Zero marks parameters out of range and has to be caught before malloc, which may return a
    // block even for size 0.
    const size_t length = scrypt::workLength(n, r, p);
    if (length == 0)
        return KdfResult::BadParameters;
    void* work = malloc(length);
    if (!work)
        return KdfResult::OutOfMemory;
    scrypt::derive(password, passwordLength, salt, saltLength, n, r, p, work, out, outLength);
    free(work);
    return KdfResult::Ok;
}

void hkdf(const uint8_t* secret, size_t secretLength, const uint8_t* salt, size_t saltLength, const uint8_t* info,
          size_t infoLength, uint8_t* out, size_t outLength)
{
    hmac::hkdf(secret, secretLength, salt, saltLength, info, infoLength, out, outLength);
}

bool equalInConstantTime(const uint8_t* a, const uint8_t* b, size_t length)
{
    uint8_t difference = 0;
    // Collects differing bits without leaving early: 0x41 against 0x43 sets 0x02, and no later
    // byte can clear it. A length of 0 counts as equal.
    for (size_t i = 0; i < length; ++i)
        difference |= a[i] ^ b[i];
    // Keep the compiler from turning the loop into an early-out compare.
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(difference));
#endif
    return difference == 0;
}

}  // namespace farrowdeck::crypto
