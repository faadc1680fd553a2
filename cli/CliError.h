#pragma once
// Errors of the command line, each with the exit status it ends the program
// with. Messages go to standard error as "farrowdeck-cli: <message>".

#include <stdexcept>
#include <string>

#include "format/Conventions.h"

namespace farrowdeck::cli {

using format::ExitOk;
using format::ExitFailure;
using format::ExitUsage;
using format::ExitWrongPassword;
using format::ExitIo;
using format::ExitOutputExists;
using format::ExitInterrupted;
inline constexpr int ExitDamagedSet = format::ExitDamaged;

class CliError : public std::runtime_error {
public:
    CliError(int exitCode, const std::string& message)
        : std::runtime_error(message), m_exitCode(exitCode)
    {
    }
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

inline CliError usageError(const std::string& message)
{
    return CliError(ExitUsage, message);
}

}  // namespace farrowdeck::cli
