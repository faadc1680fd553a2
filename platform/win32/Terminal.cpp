#include "platform/Terminal.h"

#include <windows.h>

#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {
namespace {

// The console's input and output, opened by name so that a prompt reaches
// the person at the console even when the standard streams are redirected.
class Console {
public:
    Console()
        : m_in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr)),
          m_out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr))
    {
        // GetConsoleMode comes last because it needs an open handle; m_valid therefore also
        // promises that m_savedMode holds a real mode to restore.
        m_valid = m_in != INVALID_HANDLE_VALUE && m_out != INVALID_HANDLE_VALUE && GetConsoleMode(m_in, &m_savedMode);
    }
    ~Console()
    {
        // The mode goes back while m_in is still open. The handles are then tested one by one, as
        // one may have opened when the other failed.
        if (m_valid)
            SetConsoleMode(m_in, m_savedMode);
        if (m_in != INVALID_HANDLE_VALUE)
            CloseHandle(m_in);
        if (m_out != INVALID_HANDLE_VALUE)
            CloseHandle(m_out);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool valid() const { return m_valid; }

    void write(const std::wstring& text)
    {
        DWORD done = 0;
        WriteConsoleW(m_out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    }

    // One line as typed, without its CR LF; nothing when the input ended.
    std::optional<std::string> readLine(bool hidden)
    {
        // Line input makes ReadConsoleW wait for Enter, and processed input leaves Ctrl+C to the
        // system instead of putting it in the text.
        DWORD mode = m_savedMode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
        if (hidden)
            mode &= ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
        else
            mode |= ENABLE_ECHO_INPUT;
        SetConsoleMode(m_in, mode);
        std::wstring line;
        bool ended = false;
        // A long line arrives in pieces: 300 characters and CR LF come as 256 and then 46 units.
        // Input that fails after some text still yields that text; only an empty line counts as
        // ended.
        for (;;) {
            wchar_t chunk[256];
            DWORD got = 0;
            if (!ReadConsoleW(m_in, chunk, 256, &got, nullptr) || got == 0) {
                ended = line.empty();
                break;
            }
            line.append(chunk, got);
            if (!line.empty() && line.back() == L'\n')
                break;
        }
        SetConsoleMode(m_in, m_savedMode);
        // Without echo the Enter does not move the cursor either.
        if (hidden)
            write(L"\r\n");
        if (ended)
            return std::nullopt;
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
            line.pop_back();
        return win::utf8FromWide(line);
    }

private:
    HANDLE m_in;
    HANDLE m_out;
    DWORD m_savedMode = 0;
    bool m_valid = false;
};

std::optional<std::string> ask(const std::string& prompt, bool hidden)
{
    Console console;
    if (!console.valid())
        return std::nullopt;
    console.write(win::wideFromUtf8(prompt));
    return console.readLine(hidden);
}

}  // namespace

bool isTerminal(StandardStream stream)
{
    const DWORD which = stream == StandardStream::Input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a stream redirected to a file or pipe
    // gives false.
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

std::optional<std::string> readHiddenLine(const std::string& prompt)
{
    return ask(prompt, true);
}

std::optional<std::string> readLine(const std::string& prompt)
{
    return ask(prompt, false);
}

void showStatusLine(const std::string& text)
{
    // The cells the last call wrote: counted back from the cursor, the
    // line's start holds however the console wrapped or scrolled it since.
    static DWORD shown = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring wide = win::wideFromUtf8(text);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(error, &screen) || screen.dwSize.X <= 0) {
        // Not a console (a terminal emulator's pipe, say): a carriage return
        // is all that is sure to be understood.
        const std::string line = "\r" + text;
        DWORD done = 0;
        WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
        return;
    }
    const LONG width = screen.dwSize.X;
    LONG at = static_cast<LONG>(screen.dwCursorPosition.Y) * width + screen.dwCursorPosition.X;
    at = at > static_cast<LONG>(shown) ? at - static_cast<LONG>(shown) : 0;
    const COORD start {static_cast<SHORT>(at % width), static_cast<SHORT>(at / width)};
    DWORD done = 0;
    if (shown > 0)
        FillConsoleOutputCharacterW(error, L' ', shown, start, &done);
    SetConsoleCursorPosition(error, start);
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    shown = done;
}

}  // namespace farrowdeck::platform
