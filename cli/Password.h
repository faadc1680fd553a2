#pragma once
// Where the command line takes a password from. Never from an argument of
// its own: other users can read those in the process list.

#include <optional>
#include <string>

#include "format/Conventions.h"

namespace farrowdeck::cli {

struct PasswordOptions {
    bool fromStdin = false;         // --password-stdin
    std::optional<std::string> file;  // --password-file FILE
};

using format::PasswordVariable;

// The password from standard input, the file or the environment, in that
// order; nothing when none of them is given. From standard input and from
// the file it is the first line, read as the stubs read theirs
// (format::passwordLength): LF, CRLF or a lone CR ending it is no part of it.
std::optional<std::string> suppliedPassword(const PasswordOptions& options);

// The password in `text`, a password file's bytes: its first line, without
// its line end.
std::string firstLine(const std::string& text);

}  // namespace farrowdeck::cli
