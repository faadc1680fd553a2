#include <openssl/evp.h>

#include <cstdlib>
#include <new>

#include "support/Digest.h"
#include "support/Sha256.h"
#include "support/Sha256Pair.h"

// The Linux programs' digest. With the SHA extensions our compact SHA-256
// hashes one stream as fast as OpenSSL's and two together faster than
// OpenSSL one after the other (bench/sha256_bench), and packing and
// rebuilding hash pairs throughout; without them OpenSSL's assembler beats
// our portable loop. So a hasher is the compact one where the processor
// has the extensions, else OpenSSL's.

namespace farrowdeck::digest {

struct Hasher {
    EVP_MD_CTX* openssl = nullptr;  // null: the compact one
    sha256::State compact;
};

namespace {

// The digest calls fail only on a broken library or no memory at all; a
// digest that silently came out wrong would pass damaged data, so stop.
void require(int result)
{
    if (result != 1)
        std::abort();
}

}  // namespace

Hasher* createHasher()
{
    auto* hasher = new (std::nothrow) Hasher;
    if (!hasher)
        return nullptr;
    sha256::begin(&hasher->compact);
    if (sha256::shaExtensionsInUse())
        return hasher;
    hasher->openssl = EVP_MD_CTX_new();
    if (!hasher->openssl || EVP_DigestInit_ex(hasher->openssl, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(hasher->openssl);
        delete hasher;
        return nullptr;
    }
    return hasher;
}

void destroyHasher(Hasher* hasher)
{
    if (!hasher)
        return;
    EVP_MD_CTX_free(hasher->openssl);
    delete hasher;
}

void addBytes(Hasher* hasher, const void* bytes, size_t count)
{
    if (hasher->openssl)
        require(EVP_DigestUpdate(hasher->openssl, bytes, count));
    else
        sha256::add(&hasher->compact, bytes, count);
}

void addBytesPair(Hasher* first, const void* bytes0, size_t count0, Hasher* second, const void* bytes1,
                  size_t count1)
{
    if (!first->openssl && !second->openssl) {
        sha256::addPair(&first->compact, bytes0, count0, &second->compact, bytes1, count1);
        return;
    }
    addBytes(first, bytes0, count0);
    addBytes(second, bytes1, count1);
}

void finishDigest(Hasher* hasher, uint8_t* out)
{
    if (!hasher->openssl) {
        sha256::finish(&hasher->compact, out);
        sha256::begin(&hasher->compact);
        return;
    }
    unsigned length = 0;
    require(EVP_DigestFinal_ex(hasher->openssl, out, &length));
    if (length != Length)
        std::abort();
    require(EVP_DigestInit_ex(hasher->openssl, EVP_sha256(), nullptr));
}

}  // namespace farrowdeck::digest
