#pragma once
// Helpers that the parts of the set reader share. Not for other callers.

#include <stddef.h>
#include <stdint.h>

#include "archive/SetReader.h"

namespace farrowdeck::reader::detail {

// Fills `error` and returns `status`.
Status fail(ReadError* error, Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The part after the last separator.
const char* fileNameOf(const char* path);

// The system's text for io::lastError() taken when it is made, or `ended`
// when that is 0 (a file that ended early). Use it as a temporary:
// fail(error, status, "... %s", Reason().text).
struct Reason {
    explicit Reason(const char* ended = "the file ended early");
    char text[192];
};

// Name bytes fit for a terminal; see printableName.
char* printableBytes(const char* bytes, size_t length, char* out, size_t capacity);

// "<stem>.<index>" into `out` (io::PathCapacity bytes); false when it does
// not fit.
bool partPath(const SetInfo& info, int64_t index, char* out);

}  // namespace farrowdeck::reader::detail
