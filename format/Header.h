#pragma once
// The classic set's header and geometry: one definition shared by the
// writer, the stubs and the command line. The stubs are built without
// libstdc++, so the format's headers include C headers only and never throw.
//
// File 0 of a set is: the stub's bytes (length S), the header below, then
// payload slice 0. Part files `<stem>.<n>` (format/SetNames.h) hold payload
// only; the keystream that scrambles the payload is in format/Keystream.h.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "support/LittleEndian.h"

namespace farrowdeck::format {

// Scrambles the stored password and, when a password is set, the payload.
// It is part of the file format: changing it breaks every existing set.
inline constexpr char HeaderKey[] = "Fw4k#Dq9";
inline constexpr size_t HeaderKeyLength = 8;
static_assert(sizeof(HeaderKey) == HeaderKeyLength + 1);

// The payload keystream starts again at every multiple of this many bytes
// within each file; the writer copies in blocks of the same size.
inline constexpr int32_t CopyBlockSize = 1000000;

inline constexpr size_t MaxShortString = 255;
inline constexpr size_t MinHeaderLength = 7;
inline constexpr size_t MaxHeaderLength = MinHeaderLength + 3 * MaxShortString;

// partFileCount's value in crypt-only mode.
inline constexpr int32_t CryptOnlyPartFileCount = -1;

struct ShortString {
    uint8_t length = 0;
    uint8_t bytes[MaxShortString] = {};
};

struct ArchiveHeader {
    int32_t partFileCount = 0;
    ShortString extension;          // with its leading dot, or empty
    ShortString scrambledPassword;  // password XOR HeaderKey
    ShortString baseName;           // file name less its extension
};

inline size_t headerLength(const ArchiveHeader& header)
{
    return MinHeaderLength + header.extension.length + header.scrambledPassword.length +
           header.baseName.length;
}

// Copies up to 255 bytes into a short string; returns false when `length`
// does not fit.
inline bool setShortString(ShortString& target, const void* bytes, size_t length)
{
    if (length > MaxShortString)
        return false;
    target.length = static_cast<uint8_t>(length);
    if (length != 0)
        memcpy(target.bytes, bytes, length);
    return true;
}

// Writes the header's bytes to `out`; returns the count written, or 0 when
// `capacity` is too small.
inline size_t writeHeader(const ArchiveHeader& header, uint8_t* out, size_t capacity)
{
    const size_t total = headerLength(header);
    if (capacity < total)
        return 0;
    const uint32_t count = static_cast<uint32_t>(header.partFileCount);
    le::store32(out, count);
    size_t at = 4;
    const ShortString* fields[] = {&header.extension, &header.scrambledPassword, &header.baseName};
    for (const ShortString* field : fields) {
        out[at++] = field->length;
        if (field->length != 0)
            memcpy(out + at, field->bytes, field->length);
        at += field->length;
    }
    return at;
}

enum class ParseStatus {
    Ok,
    Truncated,         // the bytes end inside the header
    BadPartFileCount,  // below -1
};

// Parses a header from untrusted bytes. On success `*consumed` is the header's
// length. Never reads past `length`.
inline ParseStatus parseHeader(const uint8_t* data, size_t length, ArchiveHeader* header,
                               size_t* consumed)
{
    if (length < 4)
        return ParseStatus::Truncated;
    const uint32_t count = le::load32(data);
    header->partFileCount = static_cast<int32_t>(count);
    if (header->partFileCount < CryptOnlyPartFileCount)
        return ParseStatus::BadPartFileCount;
    size_t at = 4;
    ShortString* fields[] = {&header->extension, &header->scrambledPassword, &header->baseName};
    for (ShortString* field : fields) {
        if (at >= length)
            return ParseStatus::Truncated;
        const size_t fieldLength = data[at++];
        if (length - at < fieldLength)
            return ParseStatus::Truncated;
        setShortString(*field, data + at, fieldLength);
        at += fieldLength;
    }
    *consumed = at;
    return ParseStatus::Ok;
}

// ---- Geometry of a set ----------------------------------------------------

// The number of files of a split-mode set (file 0 included): the ceiling of
// (headerSize + fileSize) / splitSize, at least 1. Returns -1 when the inputs
// are out of range (splitSize below headerSize, negative sizes, overflow).
inline int64_t setFileCount(int64_t headerSize, int64_t fileSize, int64_t splitSize)
{
    if (headerSize < 0 || fileSize < 0 || splitSize <= 0 || splitSize < headerSize)
        return -1;
    if (fileSize > INT64_MAX - headerSize)
        return -1;
    const int64_t total = headerSize + fileSize;
    const int64_t count = total / splitSize + (total % splitSize != 0 ? 1 : 0);
    return count < 1 ? 1 : count;
}

// Payload bytes that file `index` of a split-mode set carries.
inline int64_t payloadInFile(int64_t index, int64_t headerSize, int64_t fileSize, int64_t splitSize)
{
    const int64_t firstBudget = splitSize - headerSize;
    if (index == 0)
        return fileSize < firstBudget ? fileSize : firstBudget;
    const int64_t before = firstBudget + (index - 1) * splitSize;
    if (before >= fileSize)
        return 0;
    const int64_t left = fileSize - before;
    return left < splitSize ? left : splitSize;
}

}  // namespace farrowdeck::format
