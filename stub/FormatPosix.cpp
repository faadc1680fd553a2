// The Linux stub's snprintf and vsnprintf: the stubs' own formatting
// (Format.h) in place of musl's, so that no printf of the C library, and
// none of its floating point, is linked. Nothing in the Linux stub may call
// another printf: the stub prints through stub::print.

#include <stdarg.h>
#include <stddef.h>

#include "stub/Format.h"

extern "C" {

int vsnprintf(char* out, size_t capacity, const char* format, va_list args)
{
    return farrowdeck::stub::formatText(out, capacity, format, args);
}

int snprintf(char* out, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = farrowdeck::stub::formatText(out, capacity, format, args);
    va_end(args);
    return length;
}

}  // extern "C"
