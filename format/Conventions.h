#pragma once
// What every program of ours agrees on: the exit codes that the command
// line and the stubs document alike, where a password may come from, and
// how often it is asked for. C headers only.

#include <stddef.h>

#include "format/Header.h"

namespace farrowdeck::format {

// Exit codes. 2 and up are the same in the command line and both stubs.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;        // the command line only: a missing source, a size below the minimum ...
inline constexpr int ExitUsage = 2;          // a bad command line
inline constexpr int ExitWrongPassword = 3;  // a wrong password, or none given for a scrambled set
inline constexpr int ExitDamaged = 4;        // not a set, a damaged header, missing or mis-sized parts, a forged name
inline constexpr int ExitIo = 5;             // a file could not be read, or the output could not be written (its
                                             // stored name one this system cannot hold, too)
inline constexpr int ExitOutputExists = 6;   // the output exists and may not be replaced
inline constexpr int ExitInterrupted = 130;  // cancelled, or stopped by Ctrl-C

// The most bytes a password may have: what the header's short string holds.
inline constexpr size_t MaxPasswordLength = MaxShortString;

// The environment variable that may hold the password.
inline constexpr char PasswordVariable[] = "FARROWDECK_PASSWORD";

// What every program says of a password longer than a set can store
// (255 bytes: a character beyond ASCII takes two to four).
inline constexpr char PasswordTooLong[] = "The password is too long: a password has at most 255 bytes";
static_assert(MaxPasswordLength == 255, "PasswordTooLong names the limit");

// The most bytes of a password line that any reader takes in: the longest
// password, a CR that may end it and the LF. A line that has not ended by
// then is too long whatever follows, so nothing more is read (a password
// file may be huge, standard input endless).
inline constexpr size_t PasswordLineLimit = MaxPasswordLength + 2;

// How often a password is asked for on the terminal before giving up.
inline constexpr int PasswordTries = 3;

// The password that `length` bytes of a password file or of redirected
// input hold: the bytes before the first LF (all of them when there is
// none), less one CR at their end. So a file ending in LF, CRLF or a lone
// CR (an old Mac editor, `printf 'pw\r'`) gives the same password as one
// without a line end, whichever program reads it. Only that one CR goes:
// "pw\r\r\n" holds "pw\r".
inline size_t passwordLength(const char* bytes, size_t length)
{
    size_t line = 0;
    while (line < length && bytes[line] != '\n')
        ++line;
    if (line > 0 && bytes[line - 1] == '\r')
        --line;
    return line;
}

}  // namespace farrowdeck::format
