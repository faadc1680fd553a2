#pragma once
// Clearing a secret before its memory goes back: a plain memset of a
// buffer that is never read again is a dead store the compiler may drop,
// so an empty assembly statement that "reads" the memory keeps it.

#include <stddef.h>
#include <string.h>

namespace farrowdeck {

inline void wipeSecret(void* bytes, size_t length)
{
    memset(bytes, 0, length);
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
#endif
}

}  // namespace farrowdeck
