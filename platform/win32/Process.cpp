#include "platform/Process.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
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
        // GetConsoleMode succeeds only on a console handle, so a stream redirected to a file or
        // pipe takes the unchanged-bytes path in write.
        m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE && GetConsoleMode(m_handle, &mode);
    }
    ~ConsoleBuffer() override { sync(); }

protected:
    // No put area is ever set, so single characters arrive here one by one and longer runs go to
    // xsputn.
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
        // A newline anywhere in the text releases everything pending, including the start of the
        // next line.
        if (m_pending.find('\n') != std::string::npos || m_pending.size() >= 4096)
            flushComplete();
        return count;
    }

    // An explicit flush holds nothing back, unlike flushComplete; the destructor relies on this to
    // send the remainder.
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
        // Steps back over at most three continuation bytes to reach the last character's lead
        // byte. If the text ends in F0 9F 98, back becomes 2 and need is 4, more than the 3 bytes
        // present, so all three stay pending until the fourth arrives.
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

// The parameters are ignored in favour of the process's own UTF-16 command line. The program's
// name at index 0 is left out.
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
    // This size counts the terminating NUL, while the second call's result does not: for "C:\a"
    // needed is 5 and length is 4.
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    value.resize(length);
    return win::utf8FromWide(value);
}

std::string findProgram(const std::string& name)
{
    const std::string folders = environmentVariable("PATH").value_or("");
    // With "C:\a;C:\b", at goes 0, 5, 10 and the loop ends because 10 exceeds the size of 9.
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(';', at);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        if (folder.empty())
            continue;
        const char* separator = folder.back() == '\\' || folder.back() == '/' ? "" : "\\";
        // The bare name is tried first, so a name that already ends in .exe is found as given.
        for (const char* extension : {"", ".exe"}) {
            const std::wstring candidate = win::wideFromUtf8(folder + separator + name + extension);
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return folder + separator + name + extension;
        }
    }
    return {};
}

namespace {

// One argument as the C runtime's parser splits it back: quotes around
// it, a quote inside escaped, and backslashes doubled where a quote
// follows them.
void appendQuoted(std::wstring& line, const std::wstring& argument)
{
    line.push_back(L'"');
    std::size_t slashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are held until the next character decides their number: before a quote, n
        // become 2n + 1, the last one escaping the quote; before anything else they stay n.
        line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        line.push_back(c);
    }
    line.append(2 * slashes, L'\\');
    line.push_back(L'"');
}

// Call this directly after the failing function, since another system call may overwrite the code.
std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), systemErrorCategory()};
}

// Whether the environment entry `entry` ("NAME=value") sets one of the
// variables in `withheld`; Windows' variable names ignore case.
bool isWithheld(const wchar_t* entry, const std::vector<std::string>& withheld)
{
    const wchar_t* end = entry[0] == L'=' ? nullptr : wcschr(entry, L'=');
    if (end == nullptr)
        return false;  // a drive's current folder ("=C:=C:\x") or no value
    const std::wstring name(entry, end);
    for (const std::string& variable : withheld) {
        const std::wstring wanted = win::wideFromUtf8(variable);
        if (CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), wanted.c_str(),
                                 static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// This process's environment block less the variables named in `withheld`.
std::wstring environmentWithout(const std::vector<std::string>& withheld)
{
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    if (strings != nullptr) {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
            if (!isWithheld(entry, withheld))
                block.append(entry, wcslen(entry) + 1);
        }
        FreeEnvironmentStringsW(strings);
    }
    // An empty block still ends with two NULs.
    if (block.empty())
        block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
               std::error_code& error, const std::vector<std::string>& withheld)
{
    const std::wstring application = win::wideFromUtf8(program);
    std::wstring line;
    appendQuoted(line, application);
    for (const std::string& argument : arguments) {
        line.push_back(L' ');
        appendQuoted(line, win::wideFromUtf8(argument));
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        error = lastError();
        return -1;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring environment = environmentWithout(withheld);
    const BOOL started =
        CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &start, &process);
    const std::error_code why = lastError();
    CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        error = why;
        return -1;
    }
    constexpr std::size_t Kept = 1 << 20;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
        output.append(chunk, std::min<std::size_t>(got, Kept - std::min(Kept, output.size())));
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

void removeEnvironmentVariable(const char* name)
{
    const std::wstring wide = win::wideFromUtf8(name);
    // The process's block, which CreateProcess and the shell hand on, and
    // the C runtime's copy of it, which getenv reads.
    SetEnvironmentVariableW(wide.c_str(), nullptr);
    _wputenv_s(wide.c_str(), L"");
}

void useUnicodeConsole()
{
    // Static because the streams keep pointers to these buffers after the function returns.
    static ConsoleBuffer out(STD_OUTPUT_HANDLE);
    static ConsoleBuffer error(STD_ERROR_HANDLE);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(&out);
    std::cerr.rdbuf(&error);
}

}  // namespace farrowdeck::platform
