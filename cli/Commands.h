#pragma once
// The command line's commands. Each takes the arguments after its name and
// returns the exit status; failures raise CliError.

#include <string>
#include <vector>

#include "platform/Interrupt.h"

namespace farrowdeck::cli {

int runPack(const std::vector<std::string>& args);
int runExtract(const std::vector<std::string>& args);
int runInfo(const std::vector<std::string>& args);
int runVerify(const std::vector<std::string>& args);

// The program's folder, with its trailing separator: the stub is under it.
std::string applicationFolder();

// `message` with carriage returns as spaces and other control bytes escaped.
std::string terminalText(const std::string& message);

// Set by Ctrl-C; long operations check it between blocks.
using platform::installInterruptHandler;
using platform::interruptRequested;

}  // namespace farrowdeck::cli
