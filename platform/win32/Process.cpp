#include "platform/Process.h"

#include <iostream>
#include <streambuf>
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {
namespace {

// Collects what is written to one standard stream and hands it to the
// console as UTF-16 when the stream is a console, else unchanged. Lines are
// kept whole, and a character's bytes are never split between two writes.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(DWORD which) : m_handle(GetStdHandle(which))
    {
        DWORD mode = 0;
        m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE && GetConsoleMode(m_handle, &mode);
    }
    ~ConsoleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        m_pending.push_back(traits_type::to_char_type(c));
        if (c == '\n' || m_pending.size() >= 4096)
            flushComplete();
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        m_pending.append(text, static_cast<std::size_t>(count));
        if (m_pending.find('\n') != std::string::npos || m_pending.size() >= 4096)
            flushComplete();
        return count;
    }

    int sync() override
    {
        write(m_pending);
        m_pending.clear();
        return 0;
    }

private:
    // Writes everything up to the last whole UTF-8 character.
    void flushComplete()
    {
        std::size_t end = m_pending.size();
        std::size_t back = 0;
        while (back < 3 && back < end && (static_cast<unsigned char>(m_pending[end - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < end) {
            const auto lead = static_cast<unsigned char>(m_pending[end - 1 - back]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > back + 1)
                end -= back + 1;
        }
        write(m_pending.substr(0, end));
        m_pending.erase(0, end);
    }

    void write(const std::string& text)
    {
        if (text.empty() || m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE)
            return;
        DWORD done = 0;
        if (m_console) {
            const std::wstring wide = win::wideFromUtf8(text);
            WriteConsoleW(m_handle, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
        } else {
            WriteFile(m_handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        }
    }

    HANDLE m_handle;
    bool m_console = false;
    std::string m_pending;
};

}  // namespace

std::vector<std::string> programArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(win::utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> environmentVariable(const char* name)
{
    const std::wstring wideName = win::wideFromUtf8(name);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    value.resize(length);
    return win::utf8FromWide(value);
}

void useUnicodeConsole()
{
    static ConsoleBuffer out(STD_OUTPUT_HANDLE);
    static ConsoleBuffer error(STD_ERROR_HANDLE);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(&out);
    std::cerr.rdbuf(&error);
}

}  // namespace farrowdeck::platform
