#pragma once
// The primitives of encrypted sets: ChaCha20-Poly1305 (RFC 8439), scrypt
// (RFC 7914) and HKDF-SHA256 (RFC 5869). As with the digest, a program
// links one of two implementations: the compact one (CryptoCompact.cpp,
// over ChaCha20.h, Poly1305.h and Scrypt.h) in the stubs and the Windows
// programs, OpenSSL's (CryptoOpenSsl.cpp) in the Linux command line and
// window. Code shared by both calls these only. C headers only: the stub
// has no C++ library.

#include <stddef.h>
#include <stdint.h>

// Keys and passwords are cleared with wipeSecret, the one helper for it.
#include "support/Wipe.h"

namespace farrowdeck::crypto {

inline constexpr size_t KeyLength = 32;
inline constexpr size_t NonceLength = 12;
inline constexpr size_t TagLength = 16;

// Encrypts `length` bytes of `in` into `out` (which may be `in`) and
// writes the tag over `aad` and the ciphertext.
void seal(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength, const uint8_t* in,
          size_t length, uint8_t* out, uint8_t* tag);

// Decrypts `length` bytes of `in` into `out` (which may be `in`) when
// `tag` holds over `aad` and the ciphertext, and returns true. On false,
// `out` holds no clear text: the ciphertext when it is `in`, else what it
// held before or zeros.
bool open(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad, size_t aadLength, const uint8_t* in,
          size_t length, uint8_t* out, const uint8_t* tag);

enum class KdfResult { Ok, BadParameters, OutOfMemory };

// The bytes scrypt(n, r, p) works in; 0 when the parameters are out of
// range (n a power of two above 1 with n < 2^(16 r), r * p < 2^30, and
// the memory within what a size_t counts).
size_t scryptMemory(uint64_t n, uint32_t r, uint32_t p);

// Derives `outLength` bytes from the password and salt.
KdfResult scrypt(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength, uint64_t n,
                 uint32_t r, uint32_t p, uint8_t* out, size_t outLength);

// HKDF-SHA256, extract and expand; `outLength` at most 255 * 32.
void hkdf(const uint8_t* secret, size_t secretLength, const uint8_t* salt, size_t saltLength, const uint8_t* info,
          size_t infoLength, uint8_t* out, size_t outLength);

// Compares `length` bytes in time that depends on the length only.
bool equalInConstantTime(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace farrowdeck::crypto
