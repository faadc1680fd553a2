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
// order; nothing when none of them is given. The line break that ends a line
// is not part of the password.
std::optional<std::string> suppliedPassword(const PasswordOptions& options);

// The first line of `text`, without its line break.
std::string firstLine(const std::string& text);

}  // namespace farrowdeck::cli
