// window_list.exe OUTPUT: writes what the desktop it runs in shows, for the
// tests that drive farrowdeck.exe under Wine: each visible top-level
// window (its class, caption, client size, DPI, whether it is enabled and
// active) and each of its controls (id, class, text, place in the
// window's client area, enabled and visible flags, the focus, a check
// box's state, a list's selection). Password boxes hand their text to no
// other program, so theirs reads empty. UTF-8, one line each.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string textOf(HWND window)
{
    wchar_t buffer[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 1000, nullptr);
    return utf8(buffer);
}

std::string classOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return utf8(name);
}

struct Listing {
    FILE* out;
    HWND top;
    HWND focus;
};

BOOL CALLBACK listControl(HWND control, LPARAM data)
{
    const auto* listing = reinterpret_cast<const Listing*>(data);
    if (GetAncestor(control, GA_ROOT) != listing->top)
        return TRUE;
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, listing->top, reinterpret_cast<POINT*>(&place), 2);
    const std::string kind = classOf(control);
    std::fprintf(listing->out, "  control id=%d class=%s place=%ld,%ld,%ld,%ld enabled=%d visible=%d focus=%d",
                 GetDlgCtrlID(control), kind.c_str(), place.left, place.top, place.right - place.left,
                 place.bottom - place.top, IsWindowEnabled(control) ? 1 : 0, IsWindowVisible(control) ? 1 : 0,
                 control == listing->focus ? 1 : 0);
    if (kind == "Button")
        std::fprintf(listing->out, " checked=%d", static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0)));
    if (kind == "ListBox")
        std::fprintf(listing->out, " selected=%d rows=%d", static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0)),
                     static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0)));
    if (kind == "ComboBox")
        std::fprintf(listing->out, " selected=%d", static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0)));
    std::fprintf(listing->out, " text=%s\n", textOf(control).c_str());
    return TRUE;
}

BOOL CALLBACK listWindow(HWND window, LPARAM data)
{
    if (!IsWindowVisible(window))
        return TRUE;
    FILE* out = reinterpret_cast<FILE*>(data);
    RECT client{};
    GetClientRect(window, &client);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    std::fprintf(out, "window class=%s client=%ldx%ld dpi=%u enabled=%d active=%d caption=%s\n", classOf(window).c_str(),
                 client.right, client.bottom, getDpi != nullptr ? getDpi(window) : 0, IsWindowEnabled(window) ? 1 : 0,
                 thread.hwndActive == window ? 1 : 0, textOf(window).c_str());
    Listing listing{out, window, thread.hwndFocus};
    EnumChildWindows(window, listControl, reinterpret_cast<LPARAM>(&listing));
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: window_list.exe OUTPUT\n", stderr);
        return 2;
    }
    const std::wstring temporary = std::wstring(argv[1]) + L".part";
    FILE* out = _wfopen(temporary.c_str(), L"wb");
    if (out == nullptr)
        return 1;
    EnumWindows(listWindow, reinterpret_cast<LPARAM>(out));
    std::fclose(out);
    // Whole or not at all, for the script that polls for it.
    return MoveFileExW(temporary.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
