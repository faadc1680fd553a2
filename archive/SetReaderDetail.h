#pragma once
// Helpers that the parts of the set reader share. Not for other callers.

#include <stddef.h>
#include <stdint.h>

#include "archive/SetReader.h"

namespace farrowdeck::reader::detail {

// Fills `error` and returns `status`.
Status fail(ReadError* error, Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The part after the last "/".
const char* fileNameOf(const char* path);

// Reads exactly `count` bytes at `offset`. On false errno holds the cause,
// or 0 when the file ended first.
bool preadAll(int fd, void* buffer, size_t count, int64_t offset);

// Name bytes fit for a terminal; see printableName.
char* printableBytes(const char* bytes, size_t length, char* out, size_t capacity);

// "<stem>.<index>" into `out` (PATH_MAX bytes); false when it does not fit.
bool partPath(const SetInfo& info, int64_t index, char* out);

}  // namespace farrowdeck::reader::detail
