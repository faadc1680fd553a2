#include "platform/Random.h"

#include <windows.h>

// RtlGenRandom, exported by advapi32 under this name; available since
// Windows XP and needs no provider handle.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace farrowdeck::platform {

bool randomBytes(void* bytes, std::size_t length)
{
    auto* at = static_cast<unsigned char*>(bytes);
    while (length > 0) {
        const ULONG piece = length > 0x10000000 ? 0x10000000 : static_cast<ULONG>(length);
        if (!SystemFunction036(at, piece))
            return false;
        at += piece;
        length -= piece;
    }
    return true;
}

}  // namespace farrowdeck::platform
