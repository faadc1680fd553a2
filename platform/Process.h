#pragma once
// The process as a console program sees it: its arguments, its environment
// and its standard streams, all in UTF-8 (Windows hands them over in UTF-16
// and its console takes UTF-16 too).

#include <optional>
#include <string>
#include <vector>

namespace farrowdeck::platform {

// The program's arguments after its own name, as UTF-8. POSIX: argv as
// given; Windows: from the wide command line, whatever `argv` says.
std::vector<std::string> programArguments(int argc, char** argv);

// An environment variable's value as UTF-8; nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// Makes std::cout and std::cerr write UTF-8 text as the console shows it
// (WriteConsoleW on a Windows console, the bytes unchanged when redirected
// or on POSIX). Call once, first thing in main.
void useUnicodeConsole();

}  // namespace farrowdeck::platform
