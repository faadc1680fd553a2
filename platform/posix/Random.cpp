#include "platform/Random.h"

#include <cerrno>
#include <sys/random.h>

namespace farrowdeck::platform {

bool randomBytes(void* bytes, std::size_t length)
{
    auto* at = static_cast<unsigned char*>(bytes);
    while (length > 0) {
        // Blocks only until the kernel's pool was first seeded.
        const ssize_t got = getrandom(at, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace farrowdeck::platform
