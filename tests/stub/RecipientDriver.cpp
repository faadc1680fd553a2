// recipient_driver.exe FOLDER: drives the Windows stub's window (class
// FarrowdeckRecipient) from inside the Wine desktop it shows in, as a
// person would, for wine_recipient_window.sh. Started once for the whole
// test (a Wine start costs seconds): it runs FOLDER\N.txt for N = 1, 2 ...
// as the script writes them, one step a line, and answers each with
// FOLDER\N.out: a line per step (done: or FAILED:), then what the window
// and its question box show, a line per control. Steps:
//   start:PATH      opens file 0 as Explorer does (the shell's open verb)
//   set:ID=TEXT     puts TEXT in control ID (the password or folder box)
//   type:ID=TEXT    types TEXT into control ID a key at a time, as a person
//                   does (no copy of it handed over in a message's data)
//   scan:TEXT       counts the copies of TEXT, in UTF-16 and in UTF-8, in
//                   the committed memory of the window's process
//   click:ID        presses button ID (a check box toggles)
//   answer:yes|no   answers the open question box
//   wait:TEXT       waits (60 s at most) until a visible control or the
//                   question box shows TEXT
//   cancelat:TEXT   waits for TEXT, then presses Cancel at once
//   window:TEXT     waits (60 s at most) for another top-level window whose
//                   caption holds TEXT, and lists its caption
//   close:TEXT      the same, then closes that window
//   exited          waits (30 s at most) for the started program's end and
//                   says its exit code
//   quit            ends the driver
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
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
            // A masked box is not read: its text would come back through the
            // window's process, a copy of the password made by this driver.
            const bool masked = classOf(control) == "Edit" && SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0) != 0;
            *l->out += " text=" + (masked ? std::string() : textOf(control)) + "\n";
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

std::string readText(const std::wstring& path)
{
    std::string text;
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in)
        return text;
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, in))
        text.append(chunk, got);
    std::fclose(in);
    return text;
}

void writeText(const std::wstring& path, const std::string& text)
{
    const std::wstring temporary = path + L".part";
    FILE* out = _wfopen(temporary.c_str(), L"wb");
    if (!out)
        return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    // Whole or not at all, for the script that polls for it.
    MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

HANDLE g_started = nullptr;

// How many times `needle` lies in the committed, readable memory of the
// process that owns the recipient's window; -1 when it cannot be read.
long copiesIn(const std::string& needle)
{
    const HWND main = recipientWindow();
    DWORD id = 0;
    if (!main || !GetWindowThreadProcessId(main, &id) || needle.empty())
        return -1;
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (!process)
        return -1;
    long found = 0;
    std::vector<char> chunk;
    MEMORY_BASIC_INFORMATION region{};
    for (char* at = nullptr; VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
         at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
            continue;
        // A chunk at a time, each overlapping the last by the needle less a
        // byte, so a copy across a chunk's edge is counted once.
        const std::size_t step = 1 << 20;
        char* const begin = static_cast<char*>(region.BaseAddress);
        char* const end = begin + region.RegionSize;
        for (char* from = begin; from < end;) {
            const std::size_t want = std::min<std::size_t>(step + needle.size() - 1, end - from);
            chunk.resize(want);
            SIZE_T got = 0;
            if (!ReadProcessMemory(process, from, chunk.data(), want, &got))
                got = 0;
            for (auto hit = chunk.begin(); got >= needle.size() &&
                 (hit = std::search(hit, chunk.begin() + got, needle.begin(), needle.end())) != chunk.begin() + got;
                 ++hit)
                ++found;
            if (want <= needle.size() - 1 || from + want >= end)
                break;
            from += want - (needle.size() - 1);
        }
    }
    CloseHandle(process);
    return found;
}

bool runStep(const std::string& step, std::string& log)
{
    const std::size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (verb == "start") {
        if (g_started)
            CloseHandle(g_started);
        g_started = nullptr;
        const std::wstring file = wide(rest);
        SHELLEXECUTEINFOW open{};
        open.cbSize = sizeof open;
        open.fMask = SEE_MASK_NOCLOSEPROCESS;
        open.lpVerb = L"open";
        open.lpFile = file.c_str();
        open.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&open))
            return false;
        g_started = open.hProcess;
        for (int i = 0; i < 600 && !recipientWindow(); ++i)
            Sleep(50);
        return recipientWindow() != nullptr;
    }
    if (verb == "set") {
        const std::size_t equals = rest.find('=');
        const HWND main = recipientWindow();
        const HWND box = main ? GetDlgItem(main, std::stoi(rest.substr(0, equals))) : nullptr;
        return box && SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(rest.substr(equals + 1)).c_str()));
    }
    if (verb == "type") {
        const std::size_t equals = rest.find('=');
        const HWND main = recipientWindow();
        const HWND box = main ? GetDlgItem(main, std::stoi(rest.substr(0, equals))) : nullptr;
        if (!box)
            return false;
        for (wchar_t key : wide(rest.substr(equals + 1)))
            PostMessageW(box, WM_CHAR, key, 1);
        // Typed once the window has taken every key.
        return SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr) != 0;
    }
    if (verb == "scan") {
        const std::wstring text = wide(rest);
        const long utf8 = copiesIn(rest);
        const long utf16 = copiesIn(std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
        log += "copies utf16=" + std::to_string(utf16) + " utf8=" + std::to_string(utf8) + "\n";
        return utf8 >= 0 && utf16 >= 0;
    }
    if (verb == "click")
        return press(std::stoi(rest));
    if (verb == "answer") {
        const HWND question = recipientWindow() ? questionBox(recipientWindow()) : nullptr;
        return question && PostMessageW(question, WM_COMMAND, rest == "yes" ? IDYES : IDNO, 0);
    }
    if (verb == "wait")
        return waitFor(rest, 60000);
    if (verb == "cancelat")
        return waitFor(rest, 60000) && press(IDCANCEL);
    if (verb == "window" || verb == "close") {
        for (int waited = 0; waited < 60000; waited += 100) {
            struct Search {
                const std::string* text;
                std::string found;
                HWND window;
            } search{&rest, {}, nullptr};
            EnumWindows(
                [](HWND window, LPARAM data) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(data);
                    const std::string caption = textOf(window);
                    if (IsWindowVisible(window) && classOf(window) != "FarrowdeckRecipient" &&
                        caption.find(*s->text) != std::string::npos) {
                        s->found = caption;
                        s->window = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (!search.found.empty()) {
                log += "other window caption=" + search.found + "\n";
                if (verb == "close")
                    PostMessageW(search.window, WM_CLOSE, 0, 0);
                return true;
            }
            Sleep(100);
        }
        return false;
    }
    if (verb == "exited") {
        DWORD code = 0;
        if (!g_started || WaitForSingleObject(g_started, 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(g_started, &code))
            return false;
        log += "exit=" + std::to_string(code) + "\n";
        return true;
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: recipient_driver.exe FOLDER\n", stderr);
        return 2;
    }
    const std::wstring folder = argv[1];
    for (int n = 1;; ++n) {
        const std::wstring steps = folder + L"\\" + std::to_wstring(n) + L".txt";
        int waited = 0;
        while (GetFileAttributesW(steps.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if ((waited += 20) > 900000)
                return 1;
            Sleep(20);
        }
        const std::string text = readText(steps);
        std::string log;
        bool ok = true;
        std::size_t at = 0;
        while (ok && at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string step = text.substr(at, end - at);
            at = end + 1;
            if (!step.empty() && step.back() == '\r')
                step.pop_back();
            if (step.empty())
                continue;
            if (step == "quit") {
                writeText(folder + L"\\" + std::to_wstring(n) + L".out", "done: quit\n");
                return 0;
            }
            ok = runStep(step, log);
            log += (ok ? "done: " : "FAILED: ") + step + "\n";
            Sleep(50);
        }
        log += listing();
        writeText(folder + L"\\" + std::to_wstring(n) + L".out", log);
    }
}
