#pragma once
// Terminal access for the command line: is a stream a terminal, asking a
// question without echo, and a status line redrawn in place.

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

// Shows `text` (UTF-8) on standard error in place of the text the last call
// showed, the cursor left at its end; empty `text` clears it. Nothing else
// may be written to standard error between two calls. A POSIX terminal
// erases with its escape sequence; a Windows console is cleared through its
// own calls, since not every console takes escape sequences.
void showStatusLine(const std::string& text);

}  // namespace farrowdeck::platform
