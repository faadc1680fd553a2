/*
 * Passes requests to the Windows shell, looks up system folder and short path names, and keeps COM
 * joined on a thread for an object's lifetime. The two path functions fall back to their argument
 * when the system gives no answer, so callers have no error to check.
 */
#include "platform/win32/ShellCalls.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {

void shellOpen(const std::string& target, WindowHandle owner)
{
    ShellExecuteW(static_cast<HWND>(owner), L"open", win::wideFromUtf8(target).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void shellStart(const std::string& program, const std::string& parameters, WindowHandle owner)
{
    ShellExecuteW(static_cast<HWND>(owner), L"open", win::wideFromUtf8(program).c_str(),
                  win::wideFromUtf8(parameters).c_str(), nullptr, SW_SHOWNORMAL);
}

std::string systemProgramPath(const std::string& name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // On success the length leaves out the NUL; when the buffer is too small it is the size needed
    // instead, hence the upper bound.
    if (length == 0 || length >= MAX_PATH)
        return name;
    return win::utf8FromWide(std::wstring(folder, length) + L"\\" + win::wideFromUtf8(name));
}

std::string shortPathName(const std::string& path)
{
    const std::wstring wide = win::wideFromUtf8(path);
    const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring shortened(needed, L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), shortened.data(), needed);
    // `needed` counts the NUL and a successful second call does not, so a result that reaches
    // `needed` means the name grew between the calls.
    if (length == 0 || length >= needed)
        return path;
    shortened.resize(length);
    return win::utf8FromWide(shortened);
}

ShellThread::ShellThread()
{
    // Only a successful call (S_OK, or S_FALSE when the thread had joined
    // already) is balanced by CoUninitialize.
    m_joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

// COM is joined per thread, so the object must be destroyed on the thread that made it.
ShellThread::~ShellThread()
{
    if (m_joined)
        CoUninitialize();
}

void markRunning(const wchar_t* name)
{
    CreateMutexW(nullptr, FALSE, name);
}

}  // namespace farrowdeck::platform
