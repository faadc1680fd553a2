#pragma once
// Whether bytes are well-formed UTF-8: what Windows can turn into its own
// UTF-16 and back without loss. C headers only.

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::text {

// True for well-formed UTF-8: no stray continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
inline bool isUtf8(const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < length;) {
        const uint8_t lead = bytes[at];
        size_t more = 0;
        uint32_t least = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            more = 1, least = 0x80, point = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            more = 2, least = 0x800, point = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            more = 3, least = 0x10000, point = lead & 0x07;
        } else {
            return false;
        }
        if (length - at <= more)
            return false;
        for (size_t i = 1; i <= more; ++i) {
            if ((bytes[at + i] & 0xc0) != 0x80)
                return false;
            point = point << 6 | (bytes[at + i] & 0x3f);
        }
        if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        at += more + 1;
    }
    return true;
}

}  // namespace farrowdeck::text
