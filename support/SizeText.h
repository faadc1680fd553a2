#pragma once
// Byte counts as the windows show them: "1023 byte", "2 KB", "1.4 MB".

#include <cstdint>
#include <string>

namespace farrowdeck {

// The user's number separators; either may be more than one byte (a no-break
// space in UTF-8, say).
struct NumberSeparators {
    std::string thousands = ",";
    std::string decimal = ".";
};

// Reads the separators of the process's numeric locale (LC_NUMERIC).
NumberSeparators userNumberSeparators();

// Below 1024: the plain count and " byte". Below 1 MiB: whole KB rounded up.
// From 1 MiB: MB, grouped by threes, with one decimal unless the size is a
// whole number of MiB (halfway tenths round up).
std::string FormatFileSize(std::int64_t size, const NumberSeparators& separators);

// FormatFileSize with the user's separators.
std::string FormatFileSize(std::int64_t size);

}  // namespace farrowdeck
