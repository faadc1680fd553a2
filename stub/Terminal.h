#pragma once
// The stub's dealings with the person at the terminal: asking for the
// password without echo, asking before a file is replaced, and showing
// progress. C headers only.

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::stub {

// Reads one line from `fd` into `out` (capacity bytes) without its line
// break ("\n" or "\r\n"). Returns the line's length, `capacity` + 1 when the
// line was longer than `capacity` (the rest of it is consumed), or -1 when
// the input ended before any byte came.
long readLine(int fd, uint8_t* out, size_t capacity);

// Prompts on standard error and reads a line from the terminal on standard
// input with echo off. Same results as readLine.
long askPassword(const char* prompt, uint8_t* out, size_t capacity);

// Asks a yes/no question on the terminal; only "y" or "yes" is yes.
bool askYesNo(const char* question);

// Puts the terminal back as it was if a prompt left echo off; safe in a
// signal handler.
void restoreTerminal();

// Progress on standard error, at most once per whole percent.
struct Progress {
    const char* name = "";
    int lastPercent = -1;
};
bool showProgress(void* context, int64_t done, int64_t total);

}  // namespace farrowdeck::stub
