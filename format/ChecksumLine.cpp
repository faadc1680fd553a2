/*
 * Turns one line of a checksum list into a digest and a name, and back. parseLine moves text
 * forward and shortens length by the same amount, filling the caller's Line as it goes, so its
 * contents count only when the result is Ok. formatLine measures the line first and writes nothing
 * when it does not fit. Neither allocates or keeps state between calls.
 */
#include "format/ChecksumLine.h"

#include <string.h>

// Built into the core library and into the stub: C only.

namespace farrowdeck::manifest {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // sha256sum -c takes capitals too; so do we.
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool needsEscape(char c)
{
    return c == '\\' || c == '\n' || c == '\r';
}

}  // namespace

LineStatus parseLine(const char* text, size_t length, Line* line)
{
    if (length > 0 && text[length - 1] == '\r')
        --length;
    // Tested before blanks are stripped, so an indented "#" is not skipped but ends as BadDigest.
    if (length == 0 || text[0] == '#')
        return LineStatus::Skipped;
    while (length > 0 && (text[0] == ' ' || text[0] == '\t')) {
        ++text;
        --length;
    }
    // Only this leading mark gives backslashes in the name a meaning; without it they are kept as
    // plain bytes.
    const bool escaped = length > 0 && text[0] == '\\';
    if (escaped) {
        ++text;
        --length;
    }
    // Lets the loop below read all its digits without a further length test.
    if (length < 2 * digest::Length)
        return LineStatus::BadDigest;
    for (size_t i = 0; i < digest::Length; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return LineStatus::BadDigest;
        line->digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    text += 2 * digest::Length;
    length -= 2 * digest::Length;
    if (length > 0 && hexValue(text[0]) >= 0)
        return LineStatus::BadDigest;  // more than 64 digits
    // Two spaces, or a space and "*" (what sha256sum -b writes).
    if (length < 2 || text[0] != ' ' || (text[1] != ' ' && text[1] != '*'))
        return LineStatus::BadSeparator;
    text += 2;
    length -= 2;
    if (length == 0)
        return LineStatus::BadName;
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (escaped && c == '\\') {
            if (++i == length)
                return LineStatus::BadName;
            switch (text[i]) {
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: return LineStatus::BadName;
            }
        }
        // Tested after unescaping, so the limit is on the real name. A NUL would cut the
        // terminated name short, and stopping at MaxNameLength leaves the array's last byte for
        // the terminator.
        if (c == '\0' || out == MaxNameLength)
            return LineStatus::BadName;
        line->name[out++] = c;
    }
    line->name[out] = '\0';
    line->nameLength = out;
    return LineStatus::Ok;
}

size_t formatLine(const uint8_t* digest, const char* name, size_t nameLength, char* out, size_t capacity)
{
    static const char Hex[] = "0123456789abcdef";
    bool escaped = false;
    // Digits, two separators, name and LF. For the three bytes a\b that is 64 + 2 + 3 + 1 = 70;
    // the escape and the leading mark make it 72.
    size_t needed = 2 * digest::Length + 2 + nameLength + 1;
    for (size_t i = 0; i < nameLength; ++i) {
        if (needsEscape(name[i])) {
            escaped = true;
            ++needed;
        }
    }
    needed += escaped ? 1 : 0;
    if (needed > capacity)
        return 0;
    size_t at = 0;
    if (escaped)
        out[at++] = '\\';
    for (size_t i = 0; i < digest::Length; ++i) {
        out[at++] = Hex[digest[i] >> 4];
        out[at++] = Hex[digest[i] & 15];
    }
    out[at++] = ' ';
    out[at++] = ' ';
    for (size_t i = 0; i < nameLength; ++i) {
        const char c = name[i];
        if (!escaped || !needsEscape(c)) {
            out[at++] = c;
            continue;
        }
        out[at++] = '\\';
        out[at++] = c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
    }
    out[at++] = '\n';
    return at;
}

}  // namespace farrowdeck::manifest
