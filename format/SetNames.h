#pragma once
// The names of a set's files. File 0 is the path it was written to (or
// found at); its stem is that path less the file name's last dot and what
// follows. Part n is "<stem>.<n>" and the checksum file "<stem>.sha256".
// C headers only: the stubs, the reader and the writer all name files here.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "support/NameParts.h"

namespace farrowdeck::format {

// The extension of file 0 as the writer names it.
inline constexpr char ProgramExtension[] = ".exe";
// The checksum file's extension.
inline constexpr char ChecksumExtension[] = ".sha256";

// Where the file name of a set's path starts on each system: after a
// folder separator, and on Windows after a drive's colon too.
inline constexpr const char* PosixSeparators = paths::PosixSeparators;
inline constexpr const char* WindowsSeparators = paths::WindowsNameSeparators;
inline constexpr const char* NativeSeparators = paths::NativeNameSeparators;

// The length of the stem of file 0's `path`.
inline size_t stemLength(const char* path, size_t length, const char* separators = NativeSeparators)
{
    return names::extensionStart(path, length, separators);
}

// Writes part file `n`'s path, "<stem>.<n>" (decimal, no leading zeros), to
// `out`; returns its length, or -1 when it does not fit in `capacity`.
inline int partFilePath(char* out, size_t capacity, const char* stem, int64_t n)
{
    const int length = snprintf(out, capacity, "%s.%lld", stem, static_cast<long long>(n));
    return length < 0 || static_cast<size_t>(length) >= capacity ? -1 : length;
}

// Writes the checksum file's path, "<stem>.sha256", to `out`; returns its
// length, or -1 when it does not fit in `capacity`.
inline int checksumFilePath(char* out, size_t capacity, const char* stem)
{
    const int length = snprintf(out, capacity, "%s%s", stem, ChecksumExtension);
    return length < 0 || static_cast<size_t>(length) >= capacity ? -1 : length;
}

}  // namespace farrowdeck::format
