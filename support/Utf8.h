#pragma once
// Whether bytes are well-formed UTF-8: what Windows can turn into its own
// UTF-16 and back without loss; and which characters of a name make it
// read as something it is not. C headers only.

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::text {

// The length of the well-formed UTF-8 sequence at the start of `text`
// (1 to 4, `length` > 0), or 0 when it is not one: a stray continuation
// byte, an overlong form, a surrogate, something above U+10FFFF, a cut.
// `point` (may be null) receives its code point.
inline size_t utf8SequenceAt(const char* text, size_t length, uint32_t* point = nullptr)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint8_t lead = bytes[0];
    size_t more = 0;
    uint32_t least = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        more = 0, least = 0, value = lead;
    } else if ((lead & 0xe0) == 0xc0) {
        more = 1, least = 0x80, value = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        more = 2, least = 0x800, value = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        more = 3, least = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (length <= more)
        return 0;
    for (size_t i = 1; i <= more; ++i) {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (bytes[i] & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    if (point)
        *point = value;
    return more + 1;
}

// True for well-formed UTF-8 (see utf8SequenceAt).
inline bool isUtf8(const char* text, size_t length)
{
    for (size_t at = 0; at < length;) {
        const size_t step = utf8SequenceAt(text + at, length - at);
        if (step == 0)
            return false;
        at += step;
    }
    return true;
}

// Characters that change how the text around them is shown rather than
// adding to it: the C1 controls U+0080 to U+009F (a terminal takes U+009B
// as the start of an escape sequence), the line and paragraph separators
// U+2028 and U+2029 (a line break to a window or a log), the embeddings and
// overrides U+202A to U+202E and the isolates U+2066 to U+2069 (which turn
// "txt.exe" around to read as "exe.txt"). The marks U+200E, U+200F and
// U+061C are not among them: each acts as one strong letter, which moves
// only punctuation and spaces next to right-to-left letters and cannot
// turn a Latin name or its extension around, and right-to-left names carry
// them for just that.
inline bool isLayoutControl(uint32_t point)
{
    return (point >= 0x80 && point <= 0x9f) || (point >= 0x2028 && point <= 0x202e) ||
           (point >= 0x2066 && point <= 0x2069);
}

// The length of the UTF-8 sequence at the start of `text` when it encodes
// a layout control, else 0.
inline size_t layoutControlAt(const char* text, size_t length)
{
    uint32_t point = 0;
    const size_t step = utf8SequenceAt(text, length, &point);
    return step > 1 && isLayoutControl(point) ? step : 0;
}

// Whether `text` holds a layout control anywhere, wherever its other bytes
// are well-formed or not: a terminal decodes each sequence on its own.
inline bool hasLayoutControl(const char* text, size_t length)
{
    for (size_t at = 0; at < length; ++at)
        if (layoutControlAt(text + at, length - at) != 0)
            return true;
    return false;
}

}  // namespace farrowdeck::text
