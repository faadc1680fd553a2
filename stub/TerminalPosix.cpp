#include "stub/Terminal.h"
#include "stub/LineReader.h"
#include "read/ReadSequence.h"

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "format/Conventions.h"
#include "platform/SetIo.h"

// The console side of the Linux stub: standard streams and termios. Text
// goes out with write(2), unbuffered, so nothing waits in a buffer when a
// signal ends the stub.
//
// Started from a file manager there is no console: then the desktop's
// dialog program (zenity or kdialog) asks and shows what the console
// would, or the stub starts itself again in a terminal window.

namespace farrowdeck::stub {

volatile int g_interrupted = 0;

namespace {

struct termios g_saved;
volatile sig_atomic_t g_echoOff = 0;

void writeText(int fd, const char* text, size_t length)
{
    // write may take only part of the text, so the loop continues with what is left; an
    // interrupted call is repeated, any other failure drops the rest.
    while (length > 0) {
        const ssize_t wrote = write(fd, text, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        text += wrote;
        length -= static_cast<size_t>(wrote);
    }
}

void writeText(int fd, const char* text)
{
    writeText(fd, text, strlen(text));
}

bool readByte(int fd, uint8_t* byte)
{
    for (;;) {
        const ssize_t got = read(fd, byte, 1);
        if (got == 1)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// The dialog program found on PATH, when the stub talks to the person
// through one; empty at a console.
char g_dialog[io::PathCapacity];
bool g_kdialog = false;
bool g_waitForEnter = false;
// What the console would have shown since the last dialog: the next
// dialog shows it.
char g_said[8192];
size_t g_saidLength = 0;

// The set starts itself again in a terminal window with this mark in its
// environment, so that it waits for Enter there and never starts another.
// The mark's value is the set's path.
constexpr char TerminalMark[] = "FARROWDECK_IN_TERMINAL=";
char g_marked[sizeof TerminalMark + io::PathCapacity];

// Some terminals read a lone command after -e as a command line and split
// it at blanks and quotes, so that "/a b/set" would start "/a" instead. A
// path with only these characters reads the same either way; any other
// reaches the terminal's shell through the mark, never as words.
bool isPlainPath(const char* path)
{
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(path); *at; ++at)
        if (!(*at >= 0x80 || (*at >= '0' && *at <= '9') || ((*at | 0x20) >= 'a' && (*at | 0x20) <= 'z') ||
              strchr("/._-+,@%=:", *at)))
            return false;
    return true;
}

bool hasValue(const char* name)
{
    const char* value = getenv(name);
    return value && value[0] != '\0';
}

// `name` in the folders of PATH, into `out`; only folders named from the
// root, so that no folder the stub happens to start in is searched.
bool findOnPath(const char* name, char* out)
{
    const char* path = getenv("PATH");
    for (const char* at = path ? path : "/usr/local/bin:/usr/bin:/bin";; ++at) {
        const char* end = at;
        while (*end != '\0' && *end != ':')
            ++end;
        if (at[0] == '/' && snprintf(out, io::PathCapacity, "%.*s/%s", static_cast<int>(end - at), at, name) <
                                    static_cast<int>(io::PathCapacity) &&
            access(out, X_OK) == 0)
            return true;
        if (*end == '\0')
            return false;
        at = end;
    }
}

// Takes the password variable out of the environment of every program
// started: by then it was taken (before anything is asked or shown), and
// no other program may see it. Returns how many variables are left.
size_t forgetPasswordVariable()
{
    constexpr size_t Named = sizeof format::PasswordVariable - 1;
    char** kept = environ;
    for (char** entry = environ; *entry; ++entry)
        if (strncmp(*entry, format::PasswordVariable, Named) != 0 || (*entry)[Named] != '=')
            *kept++ = *entry;
    *kept = nullptr;
    return static_cast<size_t>(kept - environ);
}

// Starts the dialog program with `arguments`, its standard output a pipe
// whose other end goes to `ourEnd`.
pid_t startDialog(const char* const* arguments, int* ourEnd)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    forgetPasswordVariable();
    const pid_t child = vfork();
    if (child == 0) {
        // Started with standard output closed, the stub may have been given
        // its number for either end: the read end goes first, and the write
        // end already in place stays open.
        close(ends[0]);
        if (ends[1] != STDOUT_FILENO) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[1]);
        }
        execve(g_dialog, const_cast<char* const*>(arguments), environ);
        _exit(127);
    }
    close(ends[1]);
    *ourEnd = ends[0];
    if (child < 0)
        close(ends[0]);
    return child;
}

// The dialog's exit status, -1 when it did not end by itself.
int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Shows what was said since the last dialog, then `text`, in a dialog:
// `kind` names zenity's, an option for it, and kdialog's, each ended by a
// NUL. Its answer on standard output, up to `capacity` bytes, goes into
// `answer`. Returns the dialog's exit status (0: OK or Yes) and sets
// `*length` (past `capacity`, only a line's end keeps the answer whole).
int runDialog(const char* kind, const char* text, uint8_t* answer, size_t capacity, size_t* length)
{
    snprintf(g_said + g_saidLength, sizeof g_said - g_saidLength, "%s", text);
    g_saidLength = 0;
    const char* option = kind + strlen(kind) + 1;
    const char* arguments[] = {g_dialog, kind, option, "--text", g_said, nullptr};
    if (g_kdialog) {
        arguments[1] = option + strlen(option) + 1;
        arguments[2] = g_said;
        arguments[3] = nullptr;
    }
    int output;
    const pid_t child = startDialog(arguments, &output);
    if (child < 0)
        return -1;
    *length = 0;
    uint8_t rest;
    for (ssize_t got; (got = *length < capacity ? read(output, answer + *length, capacity - *length)
                                                 : read(output, &rest, 1)) != 0;) {
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0)
            *length += *length < capacity ? static_cast<size_t>(got) : rest != '\n';
    }
    close(output);
    rest = 0;
    return waitFor(child);
}

}  // namespace

void print(Stream stream, const char* format, ...)
{
    char text[8192];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length >= static_cast<int>(sizeof text))
        length = sizeof text - 1;
    if (length > 0)
        writeText(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO, text, static_cast<size_t>(length));
    if (g_dialog[0] && length > 0) {
        const size_t room = sizeof g_said - 1 - g_saidLength;
        const size_t kept = static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
        memcpy(g_said + g_saidLength, text, kept);
        g_saidLength += kept;
    }
}

bool inputIsTerminal()
{
    return g_dialog[0] || isatty(STDIN_FILENO);
}

bool errorIsTerminal()
{
    return g_dialog[0] || isatty(STDERR_FILENO);
}

void openDesktopFace(int argc, const char* selfPath)
{
    if (getenv("FARROWDECK_IN_TERMINAL")) {
        g_waitForEnter = isatty(STDIN_FILENO);
        return;
    }
    // Any argument means a command line typed or scripted: it has a console
    // or wants none.
    if (argc > 1 || isatty(STDIN_FILENO) || isatty(STDERR_FILENO) ||
        !(hasValue("DISPLAY") || hasValue("WAYLAND_DISPLAY")))
        return;
    // The dialog programs first, then the terminals.
    static const char* const Programs[] = {"zenity", "kdialog", "x-terminal-emulator", "gnome-terminal", "konsole",
                                           "xterm"};
    for (const char* program : Programs) {
        if (!findOnPath(program, g_dialog))
            continue;
        if (program == Programs[0] || program == Programs[1]) {
            g_kdialog = program == Programs[1];
            return;
        }
        const size_t count = forgetPasswordVariable();
        char* marked[count + 2];
        memcpy(marked, environ, count * sizeof marked[0]);
        snprintf(g_marked, sizeof g_marked, "%s%s", TerminalMark, selfPath);
        marked[count] = g_marked;
        marked[count + 1] = nullptr;
        // gnome-terminal takes the command after "--", word for word; the
        // others after -e.
        const char* arguments[] = {program, "-e", selfPath, nullptr, nullptr, nullptr};
        if (program[0] == 'g')
            arguments[1] = "--";
        else if (!isPlainPath(selfPath)) {
            arguments[2] = "/bin/sh";
            arguments[3] = "-c";
            arguments[4] = "exec \"$FARROWDECK_IN_TERMINAL\"";
        }
        execve(g_dialog, const_cast<char* const*>(arguments), marked);
    }
    g_dialog[0] = '\0';
}

void closeDesktopFace(int status)
{
    // As the Windows console does: the window would close with the result.
    if (g_waitForEnter && !g_interrupted) {
        print(Stream::Err, "\nPress Enter to close this window.");
        uint8_t line[16];
        readLine(line, sizeof line);
    }
    size_t length;
    if (g_dialog[0] && g_saidLength > 0 && status != format::ExitInterrupted) {
        // Without its last line break.
        g_saidLength -= g_said[g_saidLength - 1] == '\n';
        runDialog(status == 0 ? "--info\0--no-markup\0--msgbox" : "--error\0--no-markup\0--error", "", nullptr, 0,
                  &length);
    }
}

long readVariable(const char* name, uint8_t* out, size_t capacity)
{
    const char* value = getenv(name);
    if (!value)
        return -1;
    const size_t length = strlen(value);
    if (length > capacity)
        return static_cast<long>(capacity) + 1;
    memcpy(out, value, length);
    return static_cast<long>(length);
}

long readLine(uint8_t* out, size_t capacity)
{
    return assembleLine([](uint8_t* byte) { return readByte(STDIN_FILENO, byte); }, out, capacity);
}

void restoreTerminal()
{
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
        // Cleared only once the settings are back: a signal in between merely restores them twice.
        g_echoOff = 0;
    }
}

long askPassword(const char* prompt, uint8_t* out, size_t capacity)
{
    if (g_dialog[0]) {
        size_t length;
        // zenity's own password dialog shows no text but its title.
        const int answer = runDialog("--entry\0--hide-text\0--password", prompt, out, capacity, &length);
        if (answer != 0) {
            // Cancelled: the run stops as an interrupt stops it.
            g_interrupted = answer == 1;
            return -1;
        }
        size_t line = 0;
        while (line < length && line < capacity && out[line] != '\n')
            ++line;
        return line < capacity || line == length ? static_cast<long>(line) : static_cast<long>(capacity) + 1;
    }
    writeText(STDERR_FILENO, prompt);
    if (tcgetattr(STDIN_FILENO, &g_saved) == 0) {
        struct termios quiet = g_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
        quiet.c_lflag |= ICANON;
        g_echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const long length = readLine(out, capacity);
    restoreTerminal();
    writeText(STDERR_FILENO, "\n");
    return length;
}

bool askYesNo(const char* question)
{
    size_t shown;
    if (g_dialog[0])
        return runDialog("--question\0--no-markup\0--yesno", question, nullptr, 0, &shown) == 0;
    writeText(STDERR_FILENO, question);
    uint8_t answer[8];
    const long length = readLine(answer, sizeof answer);
    if (length == 1)
        return answer[0] == 'y' || answer[0] == 'Y';
    return length == 3 && strncasecmp(reinterpret_cast<const char*>(answer), "yes", 3) == 0;
}

bool showProgress(void* context, int64_t done, int64_t total)
{
    auto* progress = static_cast<Progress*>(context);
    // The dialogs show no progress: the run is short beside the asking.
    if (!progress->show || g_dialog[0])
        return true;
    const int percent = total > 0 ? static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total)) : 100;
    if (percent != progress->lastPercent) {
        progress->lastPercent = percent;
        print(Stream::Err, "\r%s %s: %3d%%", reader::RebuildingWord, progress->name, percent);
    }
    return true;
}

}  // namespace farrowdeck::stub
