#include "cli/Password.h"

#include <cstdlib>
#include <iostream>
#include <iterator>

#include "cli/CliError.h"
#include "platform/File.h"
#include "platform/Process.h"

namespace farrowdeck::cli {

std::string firstLine(const std::string& text)
{
    return text.substr(0, format::passwordLength(text.data(), text.size()));
}

std::optional<std::string> suppliedPassword(const PasswordOptions& options)
{
    if (options.fromStdin) {
        // Nothing at all on standard input is an empty password: the
        // caller decides whether that will do.
        std::string line;
        std::getline(std::cin, line);
        return firstLine(line);
    }
    if (options.file) {
        std::error_code error;
        platform::File file = platform::File::openRead(*options.file, error);
        if (!file.isOpen())
            throw CliError(ExitFailure, "Cannot read " + *options.file + " (" + error.message() + ")");
        // A password line is short; read a little more than the longest one.
        std::string text(4096, '\0');
        const std::int64_t got = file.read(text.data(), static_cast<std::int64_t>(text.size()), error);
        if (got < 0)
            throw CliError(ExitFailure, "Cannot read " + *options.file + " (" + error.message() + ")");
        text.resize(static_cast<std::size_t>(got));
        return firstLine(text);
    }
    return platform::environmentVariable(PasswordVariable);
}

}  // namespace farrowdeck::cli
