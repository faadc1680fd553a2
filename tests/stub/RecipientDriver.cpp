// recipient_driver.exe OUTPUT STEP...: drives the Windows stub's window
// (class FarrowdeckRecipient) from inside the Wine desktop it shows in, as
// a person would with the mouse and keys, and writes what the window and
// its question boxes show to OUTPUT, one line per control, after the last
// step. Steps, run in order:
//   set:ID=TEXT     puts TEXT in control ID (the password or folder box)
//   click:ID        presses button ID (a check box toggles)
//   answer:yes|no   answers the open question box
//   wait:TEXT       waits (30 s at most) until a control or a question box
//                   shows TEXT
//   cancelat:TEXT   waits for TEXT, then presses Cancel at once
// Exits 1, with what was shown, when a step failed.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

std::string textOf(HWND window)
{
    wchar_t buffer[8192] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 1000, nullptr);
    return utf8(buffer);
}

std::string classOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return utf8(name);
}

HWND recipientWindow()
{
    return FindWindowW(L"FarrowdeckRecipient", nullptr);
}

// The question box the window's thread shows, if any.
HWND questionBox(HWND main)
{
    struct Search {
        DWORD thread;
        HWND found;
    } search{GetWindowThreadProcessId(main, nullptr), nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (IsWindowVisible(window) && GetWindowThreadProcessId(window, nullptr) == s->thread &&
                classOf(window) == "#32770") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void listControls(HWND top, const char* kind, std::string& out)
{
    out += std::string(kind) + " caption=" + textOf(top) + "\n";
    struct Listing {
        std::string* out;
    } listing{&out};
    EnumChildWindows(
        top,
        [](HWND control, LPARAM data) -> BOOL {
            auto* l = reinterpret_cast<Listing*>(data);
            char line[128];
            std::snprintf(line, sizeof line, "  control id=%d class=%s visible=%d enabled=%d", GetDlgCtrlID(control),
                          classOf(control).c_str(), IsWindowVisible(control) ? 1 : 0,
                          IsWindowEnabled(control) ? 1 : 0);
            *l->out += line;
            if (classOf(control) == "msctls_progress32")
                *l->out += " position=" + std::to_string(SendMessageW(control, PBM_GETPOS, 0, 0));
            if (classOf(control) == "Button")
                *l->out += " checked=" + std::to_string(SendMessageW(control, BM_GETCHECK, 0, 0));
            *l->out += " text=" + textOf(control) + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listing));
}

std::string listing()
{
    std::string out;
    const HWND main = recipientWindow();
    if (!main)
        return "no window\n";
    listControls(main, "window", out);
    if (const HWND question = questionBox(main))
        listControls(question, "question", out);
    return out;
}

// Whether a visible control shows `text` (line ends as the window has them).
bool shows(const std::string& text)
{
    const std::string now = listing();
    std::size_t at = 0;
    while ((at = now.find(text, at)) != std::string::npos) {
        const std::size_t line = now.rfind('\n', at);
        const std::string head = now.substr(line == std::string::npos ? 0 : line, at - line);
        if (head.find("visible=0") == std::string::npos)
            return true;
        ++at;
    }
    return false;
}

bool waitFor(const std::string& text, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (shows(text))
            return true;
        Sleep(20);
    }
    return false;
}

bool press(int id)
{
    const HWND main = recipientWindow();
    const HWND button = main ? GetDlgItem(main, id) : nullptr;
    if (!button)
        return false;
    // As a click does: a check box changes its state, then the window hears.
    if (classOf(button) == "Button" && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX)
        SendMessageW(button, BM_SETCHECK, SendMessageW(button, BM_GETCHECK, 0, 0) ? BST_UNCHECKED : BST_CHECKED, 0);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fputs("usage: recipient_driver.exe OUTPUT STEP...\n", stderr);
        return 2;
    }
    std::string log;
    bool ok = true;
    for (int i = 0; i < 100 && !recipientWindow(); ++i)
        Sleep(100);
    for (int i = 2; i < argc && ok; ++i) {
        const std::string step = utf8(argv[i]);
        const std::size_t colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (verb == "set") {
            const std::size_t equals = rest.find('=');
            const HWND main = recipientWindow();
            const HWND box = main ? GetDlgItem(main, std::stoi(rest.substr(0, equals))) : nullptr;
            ok = box && SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(rest.substr(equals + 1)).c_str()));
        } else if (verb == "click") {
            ok = press(std::stoi(rest));
        } else if (verb == "answer") {
            const HWND question = recipientWindow() ? questionBox(recipientWindow()) : nullptr;
            ok = question && PostMessageW(question, WM_COMMAND, rest == "yes" ? IDYES : IDNO, 0);
        } else if (verb == "wait") {
            ok = waitFor(rest, 30000);
        } else if (verb == "cancelat") {
            ok = waitFor(rest, 30000) && press(IDCANCEL);
        } else {
            ok = false;
        }
        log += (ok ? "done: " : "FAILED: ") + step + "\n";
        Sleep(100);
    }
    log += listing();
    const std::wstring temporary = std::wstring(argv[1]) + L".part";
    FILE* out = _wfopen(temporary.c_str(), L"wb");
    if (!out)
        return 1;
    std::fwrite(log.data(), 1, log.size(), out);
    std::fclose(out);
    MoveFileExW(temporary.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING);
    return ok ? 0 : 1;
}
