#pragma once
// Terminal access for the command line: is a stream a terminal, and asking a
// question without echo.

#include <optional>
#include <string>

namespace farrowdeck::platform {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool isTerminal(StandardStream stream);

// Writes `prompt` to the controlling terminal and reads one line from it with
// echo off. Empty when there is no terminal or the input ended.
std::optional<std::string> readHiddenLine(const std::string& prompt);

// Asks a question on the terminal with echo; empty without a terminal.
std::optional<std::string> readLine(const std::string& prompt);

}  // namespace farrowdeck::platform
