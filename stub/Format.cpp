// The stubs' own printf-style formatting. The C library's costs the Linux
// stub about 10 KB (its floating point alone 4.7 KB, pulled in by any
// printf) of a budget of 64 KB, and the Windows stub has no C library at
// all; the stubs' messages need only what is below.

#include "stub/Format.h"

#include <stdint.h>

namespace farrowdeck::stub {

// Walks the format once, fetching arguments from args as each conversion needs them. A conversion
// is read in a fixed order: 0 flag, width, precision, length letters, then the letter that picks
// how the argument is fetched and written. Output goes through put, which counts characters even
// when they no longer fit, so the count returned is the whole text's length.
int formatText(char* out, size_t capacity, const char* format, va_list args)
{
    size_t at = 0;
    auto put = [&](char c) {
        // One byte stays reserved for the NUL: with capacity 5, "hello!" stores "hell" and returns
        // 6. Written as at + 1 so that capacity 0 stores nothing instead of wrapping around.
        if (at + 1 < capacity)
            out[at] = c;
        ++at;
    };
    for (; *format; ++format) {
        if (*format != '%') {
            put(*format);
            continue;
        }
        ++format;
        bool zero = false;
        if (*format == '0') {
            zero = true;
            ++format;
        }
        int width = 0;
        while (*format >= '0' && *format <= '9')
            width = width * 10 + (*format++ - '0');
        // Minus one means no limit, which a negative "%.*s" argument also gives.
        int precision = -1;
        if (*format == '.') {
            ++format;
            if (*format == '*') {
                precision = va_arg(args, int);
                ++format;
            } else {
                precision = 0;
                while (*format >= '0' && *format <= '9')
                    precision = precision * 10 + (*format++ - '0');
            }
        }
        int longs = 0;
        while (*format == 'l' || *format == 'z') {
            // z counts as two l's, so a size_t is fetched as a 64-bit value.
            longs += *format == 'z' ? 2 : 1;
            ++format;
        }
        const char kind = *format;
        if (kind == '\0')
            break;
        if (kind == '%') {
            put('%');
        } else if (kind == 'c') {
            put(static_cast<char>(va_arg(args, int)));
        } else if (kind == 's') {
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "(null)";
            size_t length = 0;
            while (text[length] && (precision < 0 || length < static_cast<size_t>(precision)))
                ++length;
            for (int pad = width - static_cast<int>(length); pad > 0; --pad)
                put(' ');
            for (size_t i = 0; i < length; ++i)
                put(text[i]);
        } else if (kind == 'd' || kind == 'i' || kind == 'u' || kind == 'x') {
            uint64_t value;
            bool negative = false;
            if (kind == 'd' || kind == 'i') {
                const int64_t signedValue = longs >= 2 ? va_arg(args, long long)
                                            : longs == 1 ? va_arg(args, long) : va_arg(args, int);
                negative = signedValue < 0;
                // Negated as unsigned, because the lowest 64-bit value has no positive counterpart
                // and negating it signed would overflow.
                value = negative ? 0 - static_cast<uint64_t>(signedValue) : static_cast<uint64_t>(signedValue);
            } else {
                value = longs >= 2 ? va_arg(args, unsigned long long)
                        : longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            }
            const unsigned base = kind == 'x' ? 16 : 10;
            // The longest 64-bit number takes 20 decimal digits. They are collected lowest first
            // and written out backwards.
            char digits[24];
            int count = 0;
            // Tested at the end so that zero still gives one digit.
            do {
                digits[count++] = "0123456789abcdef"[value % base];
                value /= base;
            } while (value != 0);
            const int length = count + (negative ? 1 : 0);
            // Spaces go before the sign and zeros after it: -42 gives "  -42" for %5d and "-0042"
            // for %05d.
            if (!zero)
                for (int pad = width - length; pad > 0; --pad)
                    put(' ');
            if (negative)
                put('-');
            if (zero)
                for (int pad = width - length; pad > 0; --pad)
                    put('0');
            while (count > 0)
                put(digits[--count]);
        }
    }
    if (capacity != 0)
        out[at < capacity ? at : capacity - 1] = '\0';
    return static_cast<int>(at);
}

}  // namespace farrowdeck::stub
