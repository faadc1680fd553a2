#pragma once
// The checksum file written beside a set, `<name>.sha256`: one line per file
// of the set in order (`<name>.exe`, `<name>.1`, ...) and a last line for the
// packed file itself (`<baseName><extension>`). Each line is what
// `sha256sum` writes and `sha256sum -c` reads: 64 hex digits, two spaces,
// the file name, LF. A name holding a backslash, LF or CR is written the way
// coreutils does it: the line starts with "\" and those bytes become "\\",
// "\n" and "\r".
//
// A file that went through a Windows editor or a mail program in text mode
// comes back with CRLF line ends, and people add blank lines and comments.
// `sha256sum -c` takes all that, so we read a line as it does: one CR
// before the LF is no part of the line, a line that is empty then or
// begins with "#" is passed over, and spaces or tabs before the checksum
// are too.
//
// Shared by the packer, the command line and the stub: C headers only,
// nothing that throws or allocates.

#include <stddef.h>
#include <stdint.h>

#include "support/Digest.h"

namespace farrowdeck::manifest {


// The longest line we write: an escaped name can take two bytes per byte of
// a 255-byte name (set files are single folder entries, the packed file's
// name is two short strings).
inline constexpr size_t MaxNameLength = 2 * 255;
inline constexpr size_t MaxLineLength = 1 + 2 * digest::Length + 2 + 2 * MaxNameLength + 1;
// What a checksum file may hold beyond MaxLineLength per line: a CR on
// every line, and room for comments, blank lines and leading blanks. A
// larger file is no list of ours.
inline constexpr size_t MaxLineEndExtra = 1;
inline constexpr size_t MaxCommentBytes = 64 * 1024;

enum class LineStatus {
    Ok,
    Skipped,       // blank or a comment: no line of the list
    BadDigest,     // not 64 hex digits
    BadSeparator,  // the digest is not followed by two spaces (or " *")
    BadName,       // no name, or a bad escape in an escaped line
};

struct Line {
    uint8_t digest[digest::Length];
    char name[MaxNameLength + 1];  // NUL-terminated; the bytes as unescaped
    size_t nameLength;
};

// Parses one line, without its LF (a CR before it is dropped here).
LineStatus parseLine(const char* text, size_t length, Line* line);

// Writes the line for `name` (without a NUL, LF included) into `out`;
// returns its length, or 0 when `capacity` is too small. MaxLineLength is
// always enough for a name of up to MaxNameLength bytes.
size_t formatLine(const uint8_t* digest, const char* name, size_t nameLength, char* out, size_t capacity);

}  // namespace farrowdeck::manifest
