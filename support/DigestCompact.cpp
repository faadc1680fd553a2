#include <stdlib.h>

#include "support/Digest.h"
#include "support/Sha256.h"
#include "support/Sha256Pair.h"

// The digest of the stubs and the Windows programs: our compact SHA-256, on
// the heap like everything the stub allocates.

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

void addBytesPair(Hasher* first, const void* bytes0, size_t count0, Hasher* second, const void* bytes1,
                  size_t count1)
{
    sha256::addPair(&first->state, bytes0, count0, &second->state, bytes1, count1);
}

void finishDigest(Hasher* hasher, uint8_t* out)
{
    sha256::finish(&hasher->state, out);
    sha256::begin(&hasher->state);
}

}  // namespace farrowdeck::digest
