#pragma once
// Where a path's extension starts: the one rule behind every base name,
// extension and set stem. C headers only, so the stubs share it with the
// C++ path pieces.

#include <stddef.h>

#include "support/PathSplit.h"

namespace farrowdeck::names {

using paths::fileNameStart;

// The position of the file name's last dot (the extension's start, the dot
// included), or `length` when the file name has no dot. Dots in folder
// names play no part.
inline size_t extensionStart(const char* path, size_t length, const char* separators)
{
    const size_t name = fileNameStart(path, length, separators);
    for (size_t at = length; at > name; --at)
        if (path[at - 1] == '.')
            return at - 1;
    return length;
}

}  // namespace farrowdeck::names
