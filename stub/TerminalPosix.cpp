#include "stub/Terminal.h"
#include "stub/LineReader.h"
#include "read/ReadSequence.h"

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

// The console side of the Linux stub: standard streams and termios. Text
// goes out with write(2), unbuffered, so nothing waits in a buffer when a
// signal ends the stub.

namespace farrowdeck::stub {

volatile int g_interrupted = 0;

namespace {

struct termios g_saved;
volatile sig_atomic_t g_echoOff = 0;

void writeText(int fd, const char* text, size_t length)
{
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

}  // namespace

void print(Stream stream, const char* format, ...)
{
    char text[8192];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length > 0)
        writeText(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO, text,
                  static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1);
}

bool inputIsTerminal()
{
    return isatty(STDIN_FILENO);
}

bool errorIsTerminal()
{
    return isatty(STDERR_FILENO);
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
        g_echoOff = 0;
    }
}

long askPassword(const char* prompt, uint8_t* out, size_t capacity)
{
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
    if (!progress->show)
        return true;
    const int percent = total > 0 ? static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total)) : 100;
    if (percent != progress->lastPercent) {
        progress->lastPercent = percent;
        print(Stream::Err, "\r%s %s: %3d%%", reader::RebuildingWord, progress->name, percent);
    }
    return true;
}

}  // namespace farrowdeck::stub
