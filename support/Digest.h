#pragma once
// The SHA-256 that a program links: the command line and the window get
// OpenSSL's (DigestOpenSsl.cpp, in fd_support), the stub the compact one of
// Sha256.h (DigestCompact.cpp, compiled into it). Code shared by both, such
// as the set reader, hashes through these calls only. C headers only: the
// stub has no C++ library.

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
// Writes the digest of everything added since the start (Length bytes) and
// empties the hasher for the next message.
void finishDigest(Hasher* hasher, uint8_t* out);

}  // namespace farrowdeck::digest
