#pragma once
// Where a path's file name and its extension start: the one rule behind
// every base name, extension and set stem. C headers only, so the stubs
// share it with the C++ path pieces.

#include <stddef.h>
#include <string.h>

namespace farrowdeck::names {

// The position just past the last of `separators` in `path`, 0 without one.
inline size_t fileNameStart(const char* path, size_t length, const char* separators)
{
    for (size_t at = length; at > 0; --at)
        if (strchr(separators, path[at - 1]) != nullptr && path[at - 1] != '\0')
            return at;
    return 0;
}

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
