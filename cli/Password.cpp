#include "cli/Password.h"

#include <cstdlib>
#include <iostream>

#include "cli/CliError.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/Secrets.h"
#include "platform/Terminal.h"
#include "support/Wipe.h"

namespace farrowdeck::cli {
namespace {

// The password on the first line of a source, taken into a fixed buffer by
// `readSome(buffer, room)` (the bytes read, 0 at the end; it throws on an
// error) until the line's LF or format::PasswordLineLimit bytes, so that
// no more than that is ever read or held.
template <typename ReadSome>
std::string boundedFirstLine(const PasswordOptions& options, ReadSome readSome)
{
    char bytes[format::PasswordLineLimit];
    size_t length = 0;
    bool ended = false;
    try {
        while (length < sizeof bytes && !ended) {
            const std::int64_t got = readSome(bytes + length, sizeof bytes - length);
            if (got <= 0)
                break;
            for (std::int64_t i = 0; i < got; ++i)
                ended = ended || bytes[length + static_cast<size_t>(i)] == '\n';
            length += static_cast<size_t>(got);
        }
    } catch (...) {
        wipeSecret(bytes, sizeof bytes);
        throw;
    }
    const size_t line = format::passwordLength(bytes, length);
    // Only a line that ended within the limit, or input that did, is known;
    // anything longer holds a password of 256 bytes or more.
    const bool known = ended || length < sizeof bytes;
    std::string password(bytes, known ? line : 0);
    wipeSecret(bytes, sizeof bytes);
    if (!known)
        throw CliError(options.tooLongExit, format::PasswordTooLong);
    return password;
}

}  // namespace

void holdEnvironmentPassword()
{
    if (std::getenv(PasswordVariable))
        platform::holdSecrets();
}

std::optional<std::string> typedPassword(const std::string& prompt)
{
    platform::holdSecrets();
    return platform::readHiddenLine(prompt);
}

std::optional<std::string> suppliedPassword(const PasswordOptions& options)
{
    if (options.fromStdin) {
        platform::holdSecrets();
        // Nothing at all on standard input is an empty password: the
        // caller decides whether that will do. A byte at a time, so that
        // a line that came stops the reading even when its writer waits.
        return boundedFirstLine(options, [](char* into, size_t) -> std::int64_t {
            const int c = std::cin.get();
            if (c == std::char_traits<char>::eof())
                return 0;
            *into = static_cast<char>(c);
            return 1;
        });
    }
    if (options.file) {
        platform::holdSecrets();
        std::error_code error;
        platform::File file = platform::File::openRead(*options.file, error);
        if (!file.isOpen())
            throw CliError(ExitFailure, "Cannot read " + *options.file + " (" + error.message() + ")");
        return boundedFirstLine(options, [&](char* into, size_t room) {
            const std::int64_t got = file.read(into, static_cast<std::int64_t>(room), error);
            if (got < 0)
                throw CliError(ExitFailure, "Cannot read " + *options.file + " (" + error.message() + ")");
            return got;
        });
    }
    std::optional<std::string> variable = platform::environmentVariable(PasswordVariable);
    if (variable)
        platform::holdSecrets();
    return variable;
}

}  // namespace farrowdeck::cli
