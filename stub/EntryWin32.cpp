// The Windows stub's entry. There is no C runtime: the program starts
// here, splits its own command line, finds its own file, turns Ctrl+C and
// the console's close box into a clean stop (the temporary file removed),
// and, when it was started by a double-click and so owns its console, opens
// the recipient's window instead (or, given options, waits for Enter before
// the console closes so the result can be read).

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "stub/Stub.h"
#include "stub/Terminal.h"
#include "stub/win/RecipientWindow.h"

namespace reader = farrowdeck::reader;
namespace stub = farrowdeck::stub;

namespace {

// In .bss by name: with a section for each object the compiler puts even a
// zero-filled global in .data, whose zeros (16 bytes a flag) the file carries.
__attribute__((section(".bss"))) volatile LONG g_finished = 0;
__attribute__((section(".bss"))) bool g_windowed = false;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    stub::g_interrupted = 1;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;  // the run stops at its next block and cleans up
    // Closing the window ends the process when this returns: give the run
    // a moment to remove its temporary file.
    for (int i = 0; i < 60 && !g_finished; ++i)
        Sleep(50);
    // A run still going (at the password, say) ends with the process: the
    // folders it made for its output go too. Only empty ones are removed,
    // so a file the run finished meanwhile keeps its folder.
    if (!g_finished)
        if (farrowdeck::io::MadeFolders* made = stub::g_madeFolders)
            farrowdeck::io::removeMadeFolders(made);
    return TRUE;
}

// Splits the command line as the C runtime does: blanks separate, double
// quotes group, 2n backslashes before a quote give n and the quote counts,
// 2n+1 give n and a literal quote. Arguments come out as UTF-8.
int splitCommandLine(const wchar_t* line, char*** out)
{
    const size_t lineLength = wcslen(line);
    // Never more arguments than characters, never longer text than the line.
    char** argv = static_cast<char**>(malloc((lineLength / 2 + 2) * sizeof(char*)));
    wchar_t* word = static_cast<wchar_t*>(malloc((lineLength + 1) * sizeof(wchar_t)));
    int argc = 0;
    const wchar_t* at = line;
    bool first = true;
    while (argv && word) {
        while (*at == L' ' || *at == L'\t')
            ++at;
        if (*at == L'\0')
            break;
        size_t length = 0;
        bool quoted = false;
        if (first) {
            // The program's name: quotes group, backslashes are plain.
            while (*at != L'\0' && (quoted || (*at != L' ' && *at != L'\t'))) {
                if (*at == L'"')
                    quoted = !quoted;
                else
                    word[length++] = *at;
                ++at;
            }
            first = false;
        } else {
            while (*at != L'\0' && (quoted || (*at != L' ' && *at != L'\t'))) {
                size_t slashes = 0;
                while (*at == L'\\') {
                    ++slashes;
                    ++at;
                }
                if (*at == L'"') {
                    for (size_t i = 0; i < slashes / 2; ++i)
                        word[length++] = L'\\';
                    if (slashes % 2 == 1) {
                        word[length++] = L'"';
                    } else if (quoted && at[1] == L'"') {
                        word[length++] = L'"';
                        ++at;
                    } else {
                        quoted = !quoted;
                    }
                    ++at;
                } else {
                    for (size_t i = 0; i < slashes; ++i)
                        word[length++] = L'\\';
                    if (*at != L'\0' && (quoted || (*at != L' ' && *at != L'\t')))
                        word[length++] = *at++;
                }
            }
        }
        const int bytes = length == 0 ? 0
                                      : WideCharToMultiByte(CP_UTF8, 0, word, static_cast<int>(length), nullptr, 0,
                                                            nullptr, nullptr);
        char* argument = static_cast<char*>(malloc(static_cast<size_t>(bytes) + 1));
        if (!argument)
            break;
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, word, static_cast<int>(length), argument, bytes, nullptr, nullptr);
        argument[bytes] = '\0';
        argv[argc++] = argument;
    }
    free(word);
    if (argv)
        argv[argc] = nullptr;
    *out = argv;
    return argv ? argc : 0;
}

// This program's own path as UTF-8; false when it does not fit.
bool ownPath(char* out, size_t capacity)
{
    // On the stack, not static: the compiler stores a zero-filled static of
    // a PE program in the file when each object gets a section of its own.
    wchar_t wide[farrowdeck::io::PathCapacity];
    const DWORD length = GetModuleFileNameW(nullptr, wide, farrowdeck::io::PathCapacity);
    if (length == 0 || length >= farrowdeck::io::PathCapacity)
        return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), out,
                                          static_cast<int>(capacity) - 1, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out[bytes] = '\0';
    return true;
}

// True when no other process shares the console: it was made for this
// program, which happens when it is started from Explorer.
bool ownsConsole()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

int run()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    char** argv = nullptr;
    const int argc = splitCommandLine(GetCommandLineW(), &argv);
    char path[farrowdeck::io::PathCapacity];
    if (!argv || !ownPath(path, sizeof path)) {
        stub::print(stub::Stream::Err, "Cannot find this program's own file\n");
        return static_cast<int>(reader::Status::Io);
    }
    reader::SetReader setReader;
    stub::g_reader = &setReader;
    // Started from Explorer with nothing to say: the window instead of the
    // console the system made for us. A console that others share (cmd, a
    // script) waits for this program, so it is kept whenever there is one.
    if (argc == 1 && ownsConsole()) {
        const farrowdeck::io::File self = farrowdeck::io::openRead(path);
        const int status = stub::runRecipientWindow(path, self);
        if (status != stub::NoWindow) {
            g_windowed = true;
            stub::g_reader = nullptr;
            return status;
        }
        if (self != farrowdeck::io::NoFile)
            farrowdeck::io::closeFile(self);
    }
    const int status = stub::runStub(argc, argv, path, farrowdeck::io::openRead(path));
    stub::g_reader = nullptr;
    return status;
}

}  // namespace

extern "C" void stubEntry()
{
    const int status = run();
    InterlockedExchange(&g_finished, 1);
    if (!g_windowed && ownsConsole() && !stub::g_interrupted) {
        stub::print(stub::Stream::Err, "\nPress Enter to close this window.");
        uint8_t line[16];
        stub::readLine(line, sizeof line);
    }
    ExitProcess(static_cast<UINT>(status));
}
