#pragma once
// Where a path's file name starts: the one rule behind every folder part,
// file name, extension and set stem, with the separators of each system
// spelled out. C headers only, so the stubs' reader shares it.

#include <stddef.h>
#include <string.h>

namespace farrowdeck::paths {

// What separates folders in a path of the file system.
inline constexpr char PosixSeparators[] = "/";
inline constexpr char WindowsSeparators[] = "\\/";
// Where a name that a person gave on Windows starts: after a drive's colon
// too ("C:report.pdf" is report.pdf in the drive's current folder).
inline constexpr char WindowsNameSeparators[] = "\\/:";

// Below platform/, this is the one place that says which system's paths
// the program was built for.
#ifdef _WIN32
inline constexpr bool NativeIsWindows = true;
inline constexpr const char* NativeSeparators = WindowsSeparators;
inline constexpr const char* NativeNameSeparators = WindowsNameSeparators;
#else
inline constexpr bool NativeIsWindows = false;
inline constexpr const char* NativeSeparators = PosixSeparators;
inline constexpr const char* NativeNameSeparators = PosixSeparators;
#endif

// Whether `c` is one of `separators` (never the terminator).
inline bool isSeparator(char c, const char* separators)
{
    return c != '\0' && strchr(separators, c) != nullptr;
}

// The position just past the last of `separators` in the `length` bytes
// at `path`, 0 without one.
inline size_t fileNameStart(const char* path, size_t length, const char* separators)
{
    for (size_t at = length; at > 0; --at)
        if (isSeparator(path[at - 1], separators))
            return at;
    return 0;
}

// The file name of the terminated `path`: what follows its last separator.
inline const char* fileNameOf(const char* path, const char* separators)
{
    return path + fileNameStart(path, strlen(path), separators);
}

}  // namespace farrowdeck::paths
