#include <openssl/evp.h>

#include <cstdlib>

#include "support/Digest.h"

// The command line's and the window's digest: OpenSSL's SHA-256, which uses
// the processor's SHA instructions where there are any. A Hasher is an
// EVP_MD_CTX under another name.

namespace farrowdeck::digest {
namespace {

EVP_MD_CTX* context(Hasher* hasher)
{
    return reinterpret_cast<EVP_MD_CTX*>(hasher);
}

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
    EVP_MD_CTX* created = EVP_MD_CTX_new();
    if (created && EVP_DigestInit_ex(created, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(created);
        return nullptr;
    }
    return reinterpret_cast<Hasher*>(created);
}

void destroyHasher(Hasher* hasher)
{
    EVP_MD_CTX_free(context(hasher));
}

void addBytes(Hasher* hasher, const void* bytes, size_t count)
{
    require(EVP_DigestUpdate(context(hasher), bytes, count));
}

void finishDigest(Hasher* hasher, uint8_t* out)
{
    unsigned length = 0;
    require(EVP_DigestFinal_ex(context(hasher), out, &length));
    if (length != Length)
        std::abort();
    require(EVP_DigestInit_ex(context(hasher), EVP_sha256(), nullptr));
}

}  // namespace farrowdeck::digest
