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
    // The exit status for a line too long to hold any set's password.
    int tooLongExit = format::ExitWrongPassword;
};

using format::PasswordVariable;

// The password from standard input, the file or the environment, in that
// order; nothing when none of them is given. From standard input and from
// the file it is the first line, read as the stubs read theirs
// (format::passwordLength): LF, CRLF or a lone CR ending it is no part of it.
// At most format::PasswordLineLimit bytes are read: a line longer is
// refused (format::PasswordTooLong, exit `tooLongExit`). A password of 256
// bytes (a line that ends in time) is returned, for the caller to refuse
// with its length. The process holds secrets from here on (holdSecrets).
std::optional<std::string> suppliedPassword(const PasswordOptions& options);

// A password typed at the terminal after `prompt`, echo off; the process
// holds secrets from before the first key is read.
std::optional<std::string> typedPassword(const std::string& prompt);

// At start-up: a password in the environment is in the process's memory
// from its first instruction, so no core may be written from then on.
void holdEnvironmentPassword();

}  // namespace farrowdeck::cli
