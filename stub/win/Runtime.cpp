// The few C library functions the Windows stub uses, on kernel32 alone.
// The stub links no C runtime (not even msvcrt.dll), so that it depends on
// nothing but the system and stays small. Compiled with
// -fno-tree-loop-distribute-patterns, so the loops below are not turned
// back into calls to themselves.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "stub/Format.h"

extern "C" {

// Copies upward from the lowest address, one byte at a time; memmove relies on that direction when
// it hands over overlapping ranges.
void* memcpy(void* to, const void* from, size_t count)
{
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    while (count--)
        *out++ = *in++;
    return to;
}

void* memmove(void* to, const void* from, size_t count)
{
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    // Copying upward is right when the destination starts below the source or at or past its end.
    // With count 5 and `to` two bytes above `from`, neither holds: an upward copy would overwrite
    // from[2] before reading it, so the loop below runs downward.
    if (out < in || out >= in + count)
        return memcpy(to, from, count);
    // The test lowers count before the body uses it, so the indexes run from count - 1 down to 0.
    while (count--)
        out[count] = in[count];
    return to;
}

void* memset(void* to, int value, size_t count)
{
    auto* out = static_cast<uint8_t*>(to);
    while (count--)
        *out++ = static_cast<uint8_t>(value);
    return to;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    // Bytes compare as unsigned, so 0x80 sorts above 0x7F.
    for (size_t i = 0; i < count; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

void* memchr(const void* at, int value, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(at);
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] == static_cast<uint8_t>(value))
            return const_cast<uint8_t*>(bytes + i);
    return nullptr;
}

size_t strlen(const char* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

size_t wcslen(const wchar_t* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

int strcmp(const char* a, const char* b)
{
    // Checking *a for the terminator is enough: if b ends first, its zero differs from *a and
    // stops the loop too.
    while (*a && *a == *b)
        ++a, ++b;
    return static_cast<uint8_t>(*a) - static_cast<uint8_t>(*b);
}

int strncmp(const char* a, const char* b, size_t count)
{
    // Running out of count means equal, so a count of 0 gives 0. Equal terminators end the loop
    // early, and nothing behind them is read.
    for (; count > 0; --count, ++a, ++b)
        if (*a != *b || *a == '\0')
            return static_cast<uint8_t>(*a) - static_cast<uint8_t>(*b);
    return 0;
}

int wcsncmp(const wchar_t* a, const wchar_t* b, size_t count)
{
    for (; count > 0; --count, ++a, ++b)
        if (*a != *b || *a == L'\0')
            return *a < *b ? -1 : (*a > *b ? 1 : 0);
    return 0;
}

char* strchr(const char* text, int value)
{
    for (;; ++text) {
        // Tested before the terminator check, so searching for '\0' returns the address of the
        // terminator instead of null.
        if (*text == static_cast<char>(value))
            return const_cast<char*>(text);
        if (*text == '\0')
            return nullptr;
    }
}

char* strrchr(const char* text, int value)
{
    const char* found = nullptr;
    for (;; ++text) {
        // Each later match replaces the earlier one; as in strchr, the terminator itself can be
        // the match.
        if (*text == static_cast<char>(value))
            found = text;
        if (*text == '\0')
            return const_cast<char*>(found);
    }
}

char* strstr(const char* text, const char* part)
{
    const size_t length = strlen(part);
    // strncmp stops at the terminator of `text`, so a `part` longer than what remains is a
    // mismatch, not a read past the end.
    for (; *text; ++text)
        if (strncmp(text, part, length) == 0)
            return const_cast<char*>(text);
    // Reached with an empty `part` only when `text` is empty as well, since otherwise the first
    // comparison of zero characters already matched.
    return length == 0 ? const_cast<char*>(text) : nullptr;
}

void* malloc(size_t size)
{
    // A request for 0 bytes takes 1, so null means only that the allocation failed. Without a
    // zeroing flag, the block's contents are undefined.
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void free(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

int __mingw_vsnprintf(char* out, size_t capacity, const char* format, va_list args)
{
    return farrowdeck::stub::formatText(out, capacity, format, args);
}

int __mingw_snprintf(char* out, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = __mingw_vsnprintf(out, capacity, format, args);
    va_end(args);
    return length;
}

}  // extern "C"
