#pragma once
// The stub's dealings with the person at the console: messages, asking for
// the password without echo, asking before a file is replaced, and showing
// progress. TerminalPosix.cpp and TerminalWin32.cpp implement it, so the
// stub's logic (Stub.cpp) is the same on both systems. Texts are UTF-8.

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::stub {

enum class Stream { Out, Err };

// Writes a formatted message to standard output or standard error.
void print(Stream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether standard input / standard error is an interactive console, or
// (on Linux) the desktop's dialogs stand in for one.
bool inputIsTerminal();
bool errorIsTerminal();

// Linux only. Started without a console but on a display, and with no
// argument (as a file manager starts it), the stub talks through zenity or
// kdialog, else starts itself again in a terminal window and does not
// return; run there, it waits for Enter at the end. closeDesktopFace shows
// the run's end (exit code `status`) in a dialog.
void openDesktopFace(int argc, const char* selfPath);
void closeDesktopFace(int status);

// Reads one line of standard input into `out` (capacity bytes) without its
// line break ("\n" or "\r\n"). Returns the line's length, `capacity` + 1
// when the line was longer than `capacity` (reading stops there: the rest
// of a redirected line is left; a console's typed line is read to its end
// so that the next question starts afresh), or -1 when the input ended
// before any byte came.
long readLine(uint8_t* out, size_t capacity);

// Prompts on standard error and reads a line from the console with echo
// off. Same results as readLine.
long askPassword(const char* prompt, uint8_t* out, size_t capacity);

// Asks a yes/no question on the console; only "y" or "yes" is yes.
bool askYesNo(const char* question);

// Puts the console back as it was if a prompt left echo off; safe in a
// signal handler.
void restoreTerminal();

// The environment variable `name` as UTF-8 bytes into `out`; returns its
// length, `capacity` + 1 when it is longer, or -1 when it is not set.
long readVariable(const char* name, uint8_t* out, size_t capacity);

// Set from a signal or console handler: the run should stop.
extern volatile int g_interrupted;

// Progress on standard error, at most once per whole percent; returns
// false once the run was interrupted.
struct Progress {
    const char* name = "";
    int lastPercent = -1;
    bool show = false;
};
bool showProgress(void* context, int64_t done, int64_t total);

}  // namespace farrowdeck::stub
