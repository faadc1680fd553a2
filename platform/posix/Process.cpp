#include "platform/Process.h"

#include <cstdlib>

namespace farrowdeck::platform {

std::vector<std::string> programArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::optional<std::string> environmentVariable(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void useUnicodeConsole()
{
    // Terminals take UTF-8 as it is.
}

}  // namespace farrowdeck::platform
