#pragma once
// Errors of the command line, each with the exit status it ends the program
// with. Messages go to standard error as "farrowdeck-cli: <message>".

#include <stdexcept>
#include <string>

namespace farrowdeck::cli {

// The numbers from 2 up are the ones the set reader and the stub use too.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,        // a missing source, a split size below the minimum ...
    ExitUsage = 2,          // bad command line
    ExitWrongPassword = 3,  // wrong password, or none for a scrambled set
    ExitDamagedSet = 4,     // a part missing, short or long, or a header that makes no sense
    ExitIo = 5,             // a file could not be read or written
    ExitOutputExists = 6,   // the output exists and --force was not given
    ExitInterrupted = 130,  // Ctrl-C
};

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
