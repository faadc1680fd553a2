#include <string.h>

#include "read/SetReader.h"
#include "support/Utf8.h"

// Which stored names may become a file. The name comes from the set and is
// untrusted: it must stay one entry of the output folder, and on Windows it
// must not be a name that the system reads as something else (a device, a
// stream, a path, or a name it silently trims). Nowhere may it be a name
// that shows as another (see text::isLayoutControl).

namespace farrowdeck::reader {
namespace {

bool isWindowsForbidden(unsigned char c)
{
    return c != '\0' && strchr("<>:\"/\\|?*", c) != nullptr;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameLetters(const char* name, size_t length, const char* word)
{
    if (strlen(word) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (upper(name[i]) != word[i])
            return false;
    return true;
}

// The part before the first dot, less trailing spaces, is what Windows
// compares with its device names: "con.txt" and "NUL .tar.gz" open devices.
bool isDeviceName(const char* name, size_t length)
{
    size_t stem = 0;
    while (stem < length && name[stem] != '.')
        ++stem;
    while (stem > 0 && name[stem - 1] == ' ')
        --stem;
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (sameLetters(name, stem, device))
            return true;
    if (stem < 4 || !(sameLetters(name, 3, "COM") || sameLetters(name, 3, "LPT")))
        return false;
    const char* digit = name + 3;
    if (stem == 4)
        return digit[0] >= '1' && digit[0] <= '9';
    // Windows also takes the superscript digits 1, 2 and 3 (UTF-8 C2 B9,
    // C2 B2, C2 B3) as port numbers.
    return stem == 5 && static_cast<unsigned char>(digit[0]) == 0xc2 &&
           (static_cast<unsigned char>(digit[1]) == 0xb9 || static_cast<unsigned char>(digit[1]) == 0xb2 ||
            static_cast<unsigned char>(digit[1]) == 0xb3);
}

}  // namespace

bool nameIsSafe(const char* name, size_t length, NameRules rules)
{
    if (length == 0 || memchr(name, '/', length) != nullptr)
        return false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    // Control bytes (NUL among them) make names that hide or forge what a
    // listing or a terminal shows.
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || (rules == NameRules::Windows && isWindowsForbidden(c)))
            return false;
    }
    if (text::hasLayoutControl(name, length))
        return false;
    if (rules == NameRules::Posix)
        return true;
    if (name[length - 1] == '.' || name[length - 1] == ' ')
        return false;
    return !isDeviceName(name, length);
}

bool nameIsSafe(const SetInfo& info, NameRules rules)
{
    // Judged as the system will write it: on Windows a name in the ANSI
    // code page is read as such first.
    char name[3 * sizeof info.name + 1];
    const long length = io::nativeName(info.name, info.nameLength, name, sizeof name);
    return length >= 0 && nameIsSafe(name, static_cast<size_t>(length), rules);
}

}  // namespace farrowdeck::reader
