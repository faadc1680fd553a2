#pragma once
// The process as a console program sees it: its arguments, its environment
// and its standard streams, all in UTF-8 (Windows hands them over in UTF-16
// and its console takes UTF-16 too).

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace farrowdeck::platform {

// The program's arguments after its own name, as UTF-8. POSIX: argv as
// given; Windows: from the wide command line, whatever `argv` says.
std::vector<std::string> programArguments(int argc, char** argv);

// An environment variable's value as UTF-8; nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// The program called `name` in one of the folders of PATH (on Windows also
// `name`.exe); empty when there is none. The current folder is not looked
// in unless PATH names it.
std::string findProgram(const std::string& name);

// Runs `program` (a path) with `arguments`, each handed over as one
// argument: no shell reads them, so nothing in them is a command. Standard
// input is empty and there is no terminal to ask on (a session of its own;
// on Windows no console); what it writes to standard output and standard
// error goes to `output` (its first megabyte). Returns its exit status (128 plus
// the signal's number when a signal ended it), or -1 with `error` set when
// it could not be started. The variables named in `withheld` (a password's)
// are not in its environment, whatever this process has.
int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
               std::error_code& error, const std::vector<std::string>& withheld);

// Takes the variable `name` out of this process's environment, and so out
// of every program it starts from now on, however it starts them (the
// desktop's handlers included).
void removeEnvironmentVariable(const char* name);

// Makes std::cout and std::cerr write UTF-8 text as the console shows it
// (WriteConsoleW on a Windows console, the bytes unchanged when redirected
// or on POSIX). Call once, first thing in main.
void useUnicodeConsole();

}  // namespace farrowdeck::platform
