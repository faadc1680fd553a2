#include <stdlib.h>

#include "support/Digest.h"
#include "support/Sha256.h"

// The stub's digest: our compact SHA-256, on the heap like everything the
// stub allocates.

namespace farrowdeck::digest {

struct Hasher {
    sha256::State state;
};

Hasher* createHasher()
{
    auto* hasher = static_cast<Hasher*>(malloc(sizeof(Hasher)));
    if (hasher)
        sha256::begin(&hasher->state);
    return hasher;
}

void destroyHasher(Hasher* hasher)
{
    free(hasher);
}

void addBytes(Hasher* hasher, const void* bytes, size_t count)
{
    sha256::add(&hasher->state, bytes, count);
}

void finishDigest(Hasher* hasher, uint8_t* out)
{
    sha256::finish(&hasher->state, out);
    sha256::begin(&hasher->state);
}

}  // namespace farrowdeck::digest
