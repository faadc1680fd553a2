#include "stub/Terminal.h"
#include "stub/ConsoleLine.h"
#include "stub/LineReader.h"
#include "read/ReadSequence.h"
#include "support/Wipe.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

// The console side of the Windows stub. On a console, text goes through
// the wide-character console API, so any name shows as it is; redirected,
// the UTF-8 bytes are written as they are.

namespace farrowdeck::stub {

volatile int g_interrupted = 0;

namespace {

DWORD g_savedMode = 0;

// More than a console holds in one typed line.
constexpr size_t ConsoleLineLimit = 64 * 1024;
volatile LONG g_echoOff = 0;

HANDLE handleOf(Stream stream)
{
    return GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole(HANDLE handle)
{
    // GetConsoleMode fails for files and pipes, so its success is the test; the mode itself is not
    // used.
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void writeText(HANDLE handle, const char* text, size_t length)
{
    if (isConsole(handle)) {
        wchar_t wide[4096];
        while (length > 0) {
            // Cut at a character boundary so each piece is whole UTF-8.
            size_t piece = length < 2048 ? length : 2048;
            // text[piece] is the first byte left out: if a three-byte character starts at 2047,
            // byte 2048 is a continuation byte and the piece shrinks to 2047.
            while (piece < length && piece > 0 && (static_cast<uint8_t>(text[piece]) & 0xc0) == 0x80)
                --piece;
            // UTF-8 never yields more UTF-16 units than it has bytes, so 2048 bytes fit in wide.
            const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), wide, 4096);
            DWORD written;
            WriteConsoleW(handle, wide, static_cast<DWORD>(units), &written, nullptr);
            text += piece;
            length -= piece;
        }
        return;
    }
    DWORD written;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}

// One line of console input as UTF-8, through the wide-character API and
// the same line rules as redirected input.
long readConsoleLine(HANDLE input, uint8_t* out, size_t capacity)
{
    static_assert(sizeof(wchar_t) == sizeof(uint16_t));
    ConsoleBytes bytes([input](uint16_t* units, size_t count) -> size_t {
        DWORD got = 0;
        if (!ReadConsoleW(input, reinterpret_cast<wchar_t*>(units), static_cast<DWORD>(count), &got, nullptr))
            return 0;
        return got;
    });
    const auto next = [&bytes](uint8_t* byte) { return bytes.next(byte); };
    const long length = assembleLine(next, out, capacity);
    // A typed line is as long as the console lets it be; its rest would be
    // the next try's password.
    if (length > static_cast<long>(capacity))
        skipRestOfLine(next, ConsoleLineLimit);
    return g_interrupted ? -1 : length;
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
        writeText(handleOf(stream), text, static_cast<size_t>(length) < sizeof text ? length : sizeof text - 1);
}

bool inputIsTerminal()
{
    return isConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool errorIsTerminal()
{
    return isConsole(GetStdHandle(STD_ERROR_HANDLE));
}

long readVariable(const char* name, uint8_t* out, size_t capacity)
{
    wchar_t wideName[64];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 64) == 0)
        return -1;
    wchar_t value[1024];
    SetLastError(0);
    const DWORD units = GetEnvironmentVariableW(wideName, value, sizeof value / sizeof value[0]);
    if (units == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1 : 0;
    if (units >= sizeof value / sizeof value[0]) {
        wipeSecret(value, sizeof value);
        return static_cast<long>(capacity) + 1;
    }
    char bytes[sizeof value / sizeof value[0] * 3];
    const int length = WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(units), bytes, sizeof bytes,
                                           nullptr, nullptr);
    wipeSecret(value, sizeof value);
    const bool fits = length >= 0 && static_cast<size_t>(length) <= capacity;
    if (fits)
        memcpy(out, bytes, static_cast<size_t>(length));
    wipeSecret(bytes, sizeof bytes);
    return fits ? length : static_cast<long>(capacity) + 1;
}

long readLine(uint8_t* out, size_t capacity)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (isConsole(input))
        return readConsoleLine(input, out, capacity);
    return assembleLine(
        [input](uint8_t* byte) {
            DWORD got;
            return ReadFile(input, byte, 1, &got, nullptr) && got == 1;
        },
        out, capacity);
}

void restoreTerminal()
{
    // A console handler runs on a thread of its own; the exchange lets just one caller see the
    // flag set and restore the mode.
    if (InterlockedExchange(&g_echoOff, 0))
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_savedMode);
}

long askPassword(const char* prompt, uint8_t* out, size_t capacity)
{
    // The prompt goes in as an argument, so a percent sign in it is not read as a format.
    print(Stream::Err, "%s", prompt);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(input, &g_savedMode)) {
        g_echoOff = 1;
        // Line input makes the read wait for Enter, and processed input keeps Ctrl+C a signal
        // instead of a character in the password.
        SetConsoleMode(input, (g_savedMode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    }
    const long length = readLine(out, capacity);
    restoreTerminal();
    print(Stream::Err, "\n");
    return length;
}

bool askYesNo(const char* question)
{
    print(Stream::Err, "%s", question);
    uint8_t answer[8];
    const long length = readLine(answer, sizeof answer);
    if (length == 1)
        return answer[0] == 'y' || answer[0] == 'Y';
    // Setting bit 0x20 folds case: 'Y' is 0x59 and becomes 0x79, 'y'.
    return length == 3 && (answer[0] | 0x20) == 'y' && (answer[1] | 0x20) == 'e' && (answer[2] | 0x20) == 's';
}

bool showProgress(void* context, int64_t done, int64_t total)
{
    auto* progress = static_cast<Progress*>(context);
    if (progress->show) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent != progress->lastPercent) {
            progress->lastPercent = percent;
            print(Stream::Err, "\r%s %s: %3d%%", reader::RebuildingWord, progress->name, percent);
        }
    }
    return !g_interrupted;
}

}  // namespace farrowdeck::stub
