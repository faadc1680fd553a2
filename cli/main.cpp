// farrowdeck-cli: pack a file into a self-extracting set, or read a set back
// without running it.

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Password.h"
#include "cli/ReadFace.h"
#include "farrowdeck/Version.h"
#include "commit/AtomicFileSet.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "support/PathPieces.h"

namespace {

const char* const Help = R"(Usage: farrowdeck-cli COMMAND [arguments]

Commands:
  pack SOURCE (--split SIZE | --crypt-only) [options]
                        write SOURCE as a self-extracting <name>.exe and parts
  extract SET.exe [options]
                        rebuild the file a set holds, without running it
                        (-c, --stdout: to standard output, for a pipe)
  info SET.exe          show what a set holds
  verify SET.exe        check a set (and its password, when one is given)

"farrowdeck-cli COMMAND --help" (or -h) tells more about each;
"farrowdeck-cli --version" (or -V) prints the version. Passwords are never
taken from the command line: use --password-stdin, --password-file FILE,
the {variable} variable, or type it when asked. -o DIR makes the
output folder when it is missing.

{by-hand}

Exit status:
  0  success
  1  failure (file not found, split size below the minimum ...)
  2  bad command line
  3  wrong password, or none given for a scrambled set
  4  the set is incomplete or damaged
  5  a file could not be read or written, the output folder could not be
     made, or the packed file's name cannot be used here (extract --name
     gives another)
  6  the output file exists (use --force), or another pack writes that set now
  130 interrupted
)";

}  // namespace

namespace farrowdeck::cli {

// A message fit for a terminal: the line breaks the window's texts use
// become spaces, and other control bytes (from file names, say) are shown
// as \xNN instead of reaching the terminal.
std::string terminalText(const std::string& message)
{
    std::string text;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            if (!text.empty() && text.back() != ' ')
                text.push_back(' ');
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char Digits[] = "0123456789abcdef";
            text += "\\x";
            text.push_back(Digits[byte >> 4]);
            text.push_back(Digits[byte & 15]);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::string applicationFolder()
{
    return folderPart(platform::executablePath());
}

}  // namespace farrowdeck::cli

int main(int argc, char** argv)
{
    using namespace farrowdeck::cli;
    holdEnvironmentPassword();
    // Sizes are shown with the user's separators.
    std::setlocale(LC_NUMERIC, "");
    farrowdeck::platform::useUnicodeConsole();
    // Past the file-size limit a write fails and the set is abandoned like
    // on a full disk, instead of the process dying with temporaries left.
    farrowdeck::platform::ignoreFileSizeSignal();
    std::vector<std::string> args = farrowdeck::platform::programArguments(argc, argv);
    if (args.empty()) {
        std::cerr << helpText(Help);
        return ExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "pack")
            return runPack(args);
        if (command == "extract")
            return runExtract(args);
        if (command == "info")
            return runInfo(args);
        if (command == "verify")
            return runVerify(args);
        if (command == "--version" || command == "-V") {
            std::cout << "farrowdeck-cli " << farrowdeck::Version << "\n";
            return ExitOk;
        }
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << helpText(Help);
            return ExitOk;
        }
        throw usageError("unknown command " + command + " (try farrowdeck-cli --help)");
    } catch (const OptionsListed&) {
        return ExitOk;
    } catch (const CliError& error) {
        std::cerr << "farrowdeck-cli: " << terminalText(error.what()) << "\n";
        return error.exitCode();
    } catch (const std::exception& error) {
        std::cerr << "farrowdeck-cli: " << terminalText(error.what()) << "\n";
        return ExitFailure;
    }
}
