#pragma once
// printf-style formatting for both stubs' messages and the reader's texts:
// %s, %c, %d, %u, %x with l, ll and z, a width, a 0 flag, a precision for
// %s ("%.*s") and %%. Nothing else (no floating point, no left alignment).
// Returns the length the whole text has, as vsnprintf does, and always
// ends `out` with a NUL when `capacity` is not 0. C headers only.

#include <stdarg.h>
#include <stddef.h>

namespace farrowdeck::stub {

int formatText(char* out, size_t capacity, const char* format, va_list args);

}  // namespace farrowdeck::stub
