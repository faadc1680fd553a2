#pragma once
// The SHA-256 that a program links: the stubs and the Windows programs the
// compact one of Sha256.h (DigestCompact.cpp); the Linux command line and
// window OpenSSL's, or the compact one where it is faster, which is on
// processors with the SHA extensions, where it hashes two streams together
// (DigestOpenSsl.cpp). Code shared by all of them, such as the set reader,
// hashes through these calls only. C headers only: the stub has no C++
// library.

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::digest {

inline constexpr size_t Length = 32;

// One running SHA-256; opaque, made by createHasher.
struct Hasher;

// Null when out of memory. The hasher starts empty.
Hasher* createHasher();
void destroyHasher(Hasher* hasher);
void addBytes(Hasher* hasher, const void* bytes, size_t count);
// Adds `count0` bytes to `first` and `count1` bytes to `second`, two
// different hashers: the same as addBytes on each, but the blocks of the two
// are hashed together as far as both have them, which with the SHA
// extensions is much faster than one after the other. The counts may
// differ; equal ones keep the two in step.
void addBytesPair(Hasher* first, const void* bytes0, size_t count0, Hasher* second, const void* bytes1,
                  size_t count1);
// Writes the digest of everything added since the start (Length bytes) and
// empties the hasher for the next message.
void finishDigest(Hasher* hasher, uint8_t* out);

}  // namespace farrowdeck::digest
