// The window a set opens when someone starts it from Explorer: what the set
// holds, the password box, the folder to extract to, then the progress and
// the result, in words for someone who never chose this program. It is a
// face over the reading sequence like the console's: the sequence runs on a
// worker thread, and its callbacks post to the window and wait for the
// answer (another password, a replace question). Cancel sets the same
// interrupt flag as Ctrl+C, so a cancelled run removes what it began.
//
// Built into the stub: no C runtime, no exceptions, no `new`; the state
// lives on runRecipientWindow's stack.

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include "stub/win/RecipientWindow.h"

#include "format/Conventions.h"
#include "platform/Secrets.h"
#include "read/ReadSequence.h"
#include "stub/Stub.h"
#include "stub/Terminal.h"
#include "support/FamilyLook.h"

namespace reader = farrowdeck::reader;
namespace look = farrowdeck::look;
using reader::Status;

namespace {

// The user-interface DLLs are loaded when the window opens, not linked:
// a console run must not load user32, which under Wine starts a desktop
// process that inherits the run's standard handles and outlives it. The
// calls below keep their names; each goes through this table.
#define FD_UI_FUNCTIONS(X)                                                                                            \
    X(user32, AdjustWindowRectEx) X(user32, BeginPaint) X(user32, CreateWindowExW) X(user32, DefWindowProcW)          \
    X(user32, DestroyWindow) X(user32, DispatchMessageW) X(user32, EnableWindow) X(user32, EndPaint)                  \
    X(user32, FillRect) X(user32, GetDC) X(user32, GetDlgItem) X(user32, GetMessageW) X(user32, GetSysColorBrush)     \
    X(user32, GetWindowTextW) X(user32, InvalidateRect) X(user32, IsDialogMessageW) X(user32, LoadCursorW)            \
    X(user32, LoadIconW) X(user32, MessageBoxW) X(user32, PostMessageW) X(user32, PostQuitMessage)                    \
    X(user32, RegisterClassExW) X(user32, ReleaseDC) X(user32, SendMessageW) X(user32, SetFocus)                      \
    X(user32, SetWindowPos) X(user32, SetWindowTextW) X(user32, ShowWindow) X(user32, TranslateMessage)               \
    X(gdi32, CreateFontW) X(gdi32, CreatePen) X(gdi32, CreateSolidBrush) X(gdi32, DeleteObject)                       \
    X(gdi32, GetDeviceCaps) X(gdi32, GetTextExtentPoint32W) X(gdi32, RoundRect) X(gdi32, SelectObject)                \
    X(gdi32, SetBkColor) X(gdi32, SetBkMode) X(gdi32, SetTextColor) X(gdi32, TextOutW)                                \
    X(comctl32, InitCommonControlsEx) X(shell32, SHBrowseForFolderW) X(shell32, SHGetPathFromIDListW)                 \
    X(shell32, ShellExecuteW) X(ole32, CoInitialize) X(ole32, CoTaskMemFree)

struct UiFunctions {
#define FD_UI_MEMBER(dll, name) decltype(&::name) name;
    FD_UI_FUNCTIONS(FD_UI_MEMBER)
#undef FD_UI_MEMBER
};

// The table's names one after another, each ending in a zero, and the DLL
// each comes from: one loop looks them up, not a call written out for each.
enum UiDll : uint8_t { user32, gdi32, comctl32, shell32, ole32, UiDllCount };
#define FD_UI_TEXT(dll, name) #name "\0"
const char UiNames[] = FD_UI_FUNCTIONS(FD_UI_TEXT);
#undef FD_UI_TEXT
#define FD_UI_DLL(dll, name) dll,
const uint8_t UiDlls[] = {FD_UI_FUNCTIONS(FD_UI_DLL)};
#undef FD_UI_DLL
constexpr size_t UiCount = sizeof UiDlls;
static_assert(sizeof(UiFunctions) == UiCount * sizeof(void*), "every member of UiFunctions is a pointer");

// False when a DLL or a function is missing: the console does the work then.
bool loadUi(UiFunctions* ui)
{
    static const wchar_t* const Dlls[UiDllCount] = {L"user32.dll", L"gdi32.dll", L"comctl32.dll", L"shell32.dll",
                                                    L"ole32.dll"};
    // A set is run from a downloads folder, where anyone may have left a
    // DLL of a system name: from here on this process, and what the shell's
    // folder chooser loads into it, looks for DLLs in System32 alone. Systems
    // without the call (Vista, 7 before its update) keep their own order; the
    // five named below are still the system's own there (four are known to
    // the loader, comctl32 comes through the manifest).
    using SetDllDirectories = BOOL(WINAPI*)(DWORD);
    if (const auto restrict = reinterpret_cast<SetDllDirectories>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE modules[UiDllCount];
    for (int i = 0; i < UiDllCount; ++i)
        modules[i] = LoadLibraryW(Dlls[i]);
    const char* name = UiNames;
    for (size_t i = 0; i < UiCount; ++i) {
        const HMODULE dll = modules[UiDlls[i]];
        void* found = dll ? reinterpret_cast<void*>(GetProcAddress(dll, name)) : nullptr;
        if (!found)
            return false;
        // Each member in turn, through the bytes: the members are alike.
        memcpy(reinterpret_cast<char*>(ui) + i * sizeof found, &found, sizeof found);
        name += strlen(name) + 1;
    }
    return true;
}

// In .bss by name: with a section for each object the compiler puts even a
// zero-filled global in .data, whose zeros the file would carry.
#define FD_ZERO_FILLED __attribute__((section(".bss")))
FD_ZERO_FILLED UiFunctions g_ui;
// Each name in this namespace hides the system's declaration of it.
#define FD_UI_NAME(dll, name) decltype(&::name)& name = g_ui.name;
FD_UI_FUNCTIONS(FD_UI_NAME)
#undef FD_UI_NAME

// Every text the window shows, in one place: plain words, no checksums or
// authentication tags. The console keeps its precise texts.
const struct {
    const char* setHeading;
    const char* passwordHeading;
    const char* folderHeading;
    const char* holds;
    const char* holdsEncrypted;
    const char* readsOne;
    const char* readsMany;
    const char* show;
    const char* extractTo;
    const char* browse;
    const char* browseTitle;
    const char* extract;
    const char* cancel;
    const char* close;
    const char* openFolder;
    const char* checking;
    const char* progress;
    const char* cancelling;
    const char* done;
    const char* nothingWritten;
    const char* missing;
    const char* damaged;
    const char* unreadable;
    const char* setDamaged;
    const char* wrongPassword;
    const char* triesLeft[farrowdeck::format::PasswordTries];
    const char* tooLong;
    const char* lastTry;
    const char* noFolder;
    const char* folderNotMade;
    const char* replaceQuestion;
    const char* kept;
    const char* existsAsFolder;
    const char* cannotWrite;
    const char* badName;
    const char* cancelled;
} Words = {
    .setHeading = "Archive",
    .passwordHeading = "Password",
    .folderHeading = "Extract to",
    .holds = "Holds %s",
    .holdsEncrypted = "Holds: encrypted \xe2\x80\x94 the name and size need the password",
    .readsOne = "Reads this file alone",
    .readsMany = "Reads %s files: this one and %s.1 to %s.%s beside it",
    .show = "Show",
    .extractTo = "Extract to:",
    .browse = "Browse\xe2\x80\xa6",
    .browseTitle = "Choose the folder to extract to",
    .extract = "Extract",
    .cancel = "Cancel",
    .close = "Close",
    .openFolder = "Open folder",
    .checking = "Checking the set's files\xe2\x80\xa6",
    .progress = "Extracting %s: %d%%",
    .cancelling = "Cancelling\xe2\x80\xa6",
    .done = "Done. The file is at\r\n%s",
    .nothingWritten = "Nothing was written.",
    .missing = "The file %s is not in %s beside %s. Ask the sender for it again.",
    .damaged = "The file %s in %s is damaged or incomplete. Ask the sender for it again.",
    .unreadable = "The file %s in %s could not be read.",
    .setDamaged = "This set is damaged. Ask the sender for it again.",
    .wrongPassword = "That password is not right. %s left.",
    .triesLeft = {"No try is", "One try is", "Two tries are"},
    .tooLong = "That password is too long: a password has at most 255 bytes.",
    .lastTry = "That password is not right, and that was the last of three tries.",
    .noFolder = "Choose the folder to extract to.",
    .folderNotMade = "This folder cannot be made. Type or choose another one.",
    .replaceQuestion = "A file named %s is already in %s.\r\n\r\nReplace it?",
    .kept = "A file named %s is already there, and it was kept.",
    .existsAsFolder = "There is a folder named %s where the file would go.",
    .cannotWrite = "The file could not be written into %s. Choose another folder.",
    .badName = "The file's name cannot be used on this computer. Open the set from a command prompt "
               "with --name and a new name.",
    .cancelled = "Cancelled.",
};

static_assert(farrowdeck::format::PasswordTries == 3, "Words.triesLeft has a text for each try left");

enum Control : int {
    ExtractButton = IDOK,
    CancelButton = IDCANCEL,
    SetName = 100,
    Holds,
    Reads,
    PasswordBox,
    ShowBox,
    PasswordNote,
    FolderLabel,
    FolderBox,
    BrowseButton,
    ProgressBar,
    StatusText,
    OpenFolderButton,
    FolderNote,
};

// Places at 96 DPI: x, y, width, height; `shifts` when the set has no
// password and the password's section is left out.
// Short fields: half the table's bytes, which the stub carries.
struct Place {
    int16_t id;
    int16_t x, y, width, height;
    bool shifts;
};
const Place Places[] = {
    {SetName, 16, 32, 368, 16, false},      {Holds, 16, 50, 368, 16, false},
    {Reads, 16, 68, 368, 30, false},        {PasswordBox, 16, 124, 260, 21, false},
    {ShowBox, 284, 126, 80, 17, false},     {PasswordNote, 16, 150, 368, 16, false},
    {FolderLabel, 16, 203, 64, 16, true},   {FolderBox, 80, 200, 220, 21, true},
    {BrowseButton, 308, 199, 76, 23, true}, {FolderNote, 16, 225, 368, 28, true},
    {ProgressBar, 16, 236, 368, 16, true},
    {StatusText, 16, 258, 368, 58, true},   {OpenFolderButton, 128, 324, 88, 24, true},
    {ExtractButton, 220, 324, 80, 24, true}, {CancelButton, 304, 324, 80, 24, true},
};
constexpr int ClientWidth = 400;
constexpr int ClientHeight = 358;
constexpr int PasswordSection = 72;  // what the layout loses without a password
struct Heading {
    int y;
    bool shifts;
};
const Heading Headings[] = {{8, false}, {96, false}, {172, true}};

// Posted by the worker to the window.
enum : UINT {
    AskAgain = WM_APP + 1,  // the password was not right: another try
    AskReplace,             // the file exists: Yes or No
    Writing,                // every check passed
    Percent,                // wParam: the percent written
    Finished,               // the sequence returned
};

enum class Phase { Ready, Running, Retrying, Finished };

struct Recipient {
    HWND window = nullptr;
    HFONT font = nullptr;
    HFONT bold = nullptr;
    HBRUSH background = nullptr;
    UINT dpi = 96;
    bool needsPassword = false;
    Phase phase = Phase::Ready;
    bool closeWhenFinished = false;
    int status = 0;
    // The worker waits on `answered` for `answer`.
    HANDLE answered = nullptr;
    volatile LONG answer = 0;
    uint8_t password[farrowdeck::format::MaxPasswordLength + 2];
    long passwordLength = 0;
    const char* lastFailure = nullptr;
    int tries = 0;  // the passwords refused so far
    char folder[farrowdeck::io::PathCapacity];
    farrowdeck::io::MadeFolders made;  // for `folder`, while the run may fail
    char setFolder[farrowdeck::io::PathCapacity];  // file 0's
    char shownFolder[farrowdeck::io::PathCapacity + 1];  // as messages name it: with its last backslash
    char replacePath[farrowdeck::io::PathCapacity];
    bool replaceRefused = false;
    int lastPercent = -1;  // the worker's: one message per whole percent
    int problems = 0;
    char firstProblem[reader::MessageCapacity];
    char shownName[4 * sizeof reader::SetInfo::name + 1];
    Status outcomeStatus = Status::Ok;
    reader::ReadStep outcomeStep = reader::ReadStep::Done;
    char outcomeMessage[reader::MessageCapacity];
    char written[farrowdeck::io::PathCapacity];
};

FD_ZERO_FILLED Recipient* g_recipient = nullptr;

Recipient& recipient(void* context)
{
    return *static_cast<Recipient*>(context);
}

void wipe(void* bytes, size_t length)
{
    volatile uint8_t* at = static_cast<volatile uint8_t*>(bytes);
    while (length--)
        *at++ = 0;
}

// ---- Texts ------------------------------------------------------------------

void setText(HWND control, const char* utf8)
{
    wchar_t wide[farrowdeck::io::PathCapacity + 512];
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, sizeof wide / sizeof wide[0]);
    if (length <= 0)
        wide[0] = L'\0';
    SetWindowTextW(control, wide);
}

void setText(Recipient& r, int id, const char* utf8)
{
    setText(GetDlgItem(r.window, id), utf8);
}

// A control's text as UTF-8; the length, or -1 when it does not fit.
long controlText(HWND control, char* out, size_t capacity)
{
    wchar_t wide[farrowdeck::io::PathCapacity];
    const int length = GetWindowTextW(control, wide, sizeof wide / sizeof wide[0]);
    if (length <= 0) {
        out[0] = '\0';
        return 0;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    long result = -1;
    if (bytes > 0 && static_cast<size_t>(bytes) < capacity) {
        WideCharToMultiByte(CP_UTF8, 0, wide, length, out, bytes, nullptr, nullptr);
        out[bytes] = '\0';
        result = bytes;
    }
    wipe(wide, sizeof wide);
    return result;
}

// The name of the set's file that a reader's message starts with ("NAME is
// missing", "NAME is damaged: ...", "Cannot read NAME: ..."), or empty.
void fileNamed(const char* message, char* out, size_t capacity)
{
    const char* start = message;
    const char* end = nullptr;
    if (strncmp(message, "Cannot read ", 12) == 0) {
        start = message + 12;
        end = strchr(start, ':');  // no Windows name holds one
    } else {
        // The set's names share file 0's stem, which may hold " is ".
        const char* stem = reader::fileNameOf(farrowdeck::stub::g_reader->info.stem);
        const size_t stemLength = strlen(stem);
        const char* after = strncmp(message, stem, stemLength) == 0 ? message + stemLength : message;
        end = strstr(after, " is ");
    }
    const size_t length = end ? static_cast<size_t>(end - start) : 0;
    snprintf(out, capacity, "%.*s", static_cast<int>(length), start);
}

// The plain sentence for a file of the set that a check refused.
void fileProblem(const Recipient& r, const char* message, Status status, char* out, size_t capacity)
{
    char name[farrowdeck::io::PathCapacity];
    fileNamed(message, name, sizeof name);
    if (name[0] == '\0') {
        snprintf(out, capacity, "%s", Words.setDamaged);
        return;
    }
    const size_t length = strlen(message);
    const bool missing = length > 11 && strcmp(message + length - 11, " is missing") == 0;
    if (missing)
        snprintf(out, capacity, Words.missing, name, r.shownFolder,
                 reader::fileNameOf(farrowdeck::stub::g_reader->info.path));
    else
        snprintf(out, capacity, status == Status::Io ? Words.unreadable : Words.damaged, name, r.shownFolder);
}

// What the window says of a run that failed.
void failureText(const Recipient& r, char* out, size_t capacity)
{
    const char* message = r.outcomeMessage;
    switch (r.outcomeStep) {
    case reader::ReadStep::CheckSet:
    case reader::ReadStep::Content:
        fileProblem(r, r.problems ? r.firstProblem : message, r.outcomeStatus, out, capacity);
        return;
    case reader::ReadStep::Password:
    case reader::ReadStep::EmptyPassword:
        snprintf(out, capacity, "%s",
                 strcmp(message, farrowdeck::format::PasswordTooLong) == 0 ? Words.tooLong : Words.lastTry);
        return;
    case reader::ReadStep::Name:
        snprintf(out, capacity, "%s", r.outcomeStatus == Status::Damaged ? Words.setDamaged : Words.badName);
        return;
    case reader::ReadStep::Asked:
    case reader::ReadStep::Writing:
        snprintf(out, capacity, "%s", Words.cancelled);
        return;
    default:
        break;
    }
    switch (r.outcomeStatus) {
    case Status::Cancelled:
        snprintf(out, capacity, "%s", Words.cancelled);
        break;
    case Status::Damaged:
        fileProblem(r, message, r.outcomeStatus, out, capacity);
        break;
    case Status::OutputExists:
        if (strstr(message, "is a folder"))
            snprintf(out, capacity, Words.existsAsFolder, r.shownName);
        else
            snprintf(out, capacity, Words.kept, r.shownName);
        break;
    case Status::Usage:
        snprintf(out, capacity, "%s", Words.badName);
        break;
    default:
        // A part that could not be read while the file was rebuilt is the
        // set's trouble, not the folder's.
        if (strncmp(message, "Cannot read ", 12) == 0)
            fileProblem(r, message, r.outcomeStatus, out, capacity);
        else
            snprintf(out, capacity, Words.cannotWrite, r.folder);
        break;
    }
}

// ---- The sequence's callbacks, on the worker thread ----------------------------

// Posts `message` and waits for the window's answer.
bool askWindow(Recipient& r, UINT message)
{
    PostMessageW(r.window, message, 0, 0);
    WaitForSingleObject(r.answered, INFINITE);
    return r.answer != 0;
}

long askPassword(void* context, int attempt, const char* lastFailure, uint8_t* out, size_t capacity)
{
    Recipient& r = recipient(context);
    if (attempt > 1) {
        r.lastFailure = lastFailure;
        if (!askWindow(r, AskAgain))
            return reader::PasswordCancelled;
    }
    if (farrowdeck::stub::g_interrupted)
        return reader::PasswordCancelled;
    const long length = r.passwordLength;
    if (length >= 0 && static_cast<size_t>(length) <= capacity)
        memcpy(out, r.password, static_cast<size_t>(length));
    wipe(r.password, sizeof r.password);
    return length < 0 || static_cast<size_t>(length) > capacity ? static_cast<long>(capacity) + 1 : length;
}

bool confirmReplace(void* context, const char* path)
{
    Recipient& r = recipient(context);
    snprintf(r.replacePath, sizeof r.replacePath, "%s", path);
    const bool yes = askWindow(r, AskReplace);
    r.replaceRefused = !yes;
    return yes;
}

bool progress(void* context, int64_t done, int64_t total)
{
    static_assert(sizeof(int64_t) == sizeof(WPARAM));
    Recipient& r = recipient(context);
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (percent != r.lastPercent)
        PostMessageW(r.window, Percent, static_cast<WPARAM>(percent), 0);
    r.lastPercent = percent;
    return !farrowdeck::stub::g_interrupted;
}

void problem(void* context, const char* text)
{
    Recipient& r = recipient(context);
    if (r.problems++ == 0)
        snprintf(r.firstProblem, sizeof r.firstProblem, "%s", text);
}

bool beforeWriting(void* context, const reader::SetInfo& info)
{
    Recipient& r = recipient(context);
    reader::printableName(info, r.shownName, sizeof r.shownName);
    PostMessageW(r.window, Writing, 0, 0);
    return !farrowdeck::stub::g_interrupted;
}

DWORD WINAPI runSequence(void* context)
{
    Recipient& r = recipient(context);
    reader::ReadFace face;
    face.context = &r;
    face.askPassword = askPassword;
    face.confirmReplace = confirmReplace;
    face.progress = progress;
    face.problem = problem;
    face.beforeWriting = beforeWriting;
    reader::ReadRequest request;
    request.noteInterruptedPacks = true;
    request.outputDir = r.folder;
    reader::ReadOutcome outcome;
    r.outcomeStatus = reader::runExtractSequence(farrowdeck::stub::g_reader, request, face, &outcome);
    farrowdeck::stub::endOutputFolder(&r.made, r.outcomeStatus);
    r.outcomeStep = outcome.step;
    snprintf(r.outcomeMessage, sizeof r.outcomeMessage, "%s", outcome.error.message);
    snprintf(r.written, sizeof r.written, "%s", outcome.written);
    PostMessageW(r.window, Finished, 0, 0);
    return 0;
}

// ---- The window -------------------------------------------------------------

int scaled(const Recipient& r, int value)
{
    return MulDiv(value, static_cast<int>(r.dpi), 96);
}

template <typename Function>
Function user32Function(const char* name)
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

UINT windowDpi(HWND window)
{
    const auto getDpi = user32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    const UINT dpi = getDpi && window ? getDpi(window) : 0;
    if (dpi != 0)
        return dpi;
    const HDC screen = GetDC(nullptr);
    const int system = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return system > 0 ? static_cast<UINT>(system) : 96;
}

void makeFonts(Recipient& r)
{
    if (r.font)
        DeleteObject(r.font);
    if (r.bold)
        DeleteObject(r.bold);
    HFONT* const fonts[] = {&r.font, &r.bold};
    for (HFONT* font : fonts)
        *font = CreateFontW(-scaled(r, look::FontPixels), 0, 0, 0, font == &r.bold ? FW_BOLD : FW_NORMAL, FALSE,
                            FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_SWISS, look::FontFace);
}

int shift(const Recipient& r, bool shifts)
{
    return shifts && !r.needsPassword ? -PasswordSection : 0;
}

void layOut(Recipient& r)
{
    for (const Place& place : Places) {
        const HWND control = GetDlgItem(r.window, place.id);
        SetWindowPos(control, nullptr, scaled(r, place.x), scaled(r, place.y + shift(r, place.shifts)),
                     scaled(r, place.width), scaled(r, place.height), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(place.id == SetName ? r.bold : r.font), FALSE);
    }
    InvalidateRect(r.window, nullptr, TRUE);
}

SIZE frameSize(const Recipient& r, DWORD style)
{
    RECT frame{0, 0, scaled(r, ClientWidth), scaled(r, ClientHeight + shift(r, true))};
    const auto adjust = user32Function<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    if (adjust)
        adjust(&frame, style, FALSE, 0, r.dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void paintHeadings(Recipient& r, HDC dc)
{
    const HGDIOBJ oldFont = SelectObject(dc, r.font);
    const HPEN outline = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    const HBRUSH fill = CreateSolidBrush(look::HeadingFill);
    const HGDIOBJ oldPen = SelectObject(dc, outline);
    const HGDIOBJ oldBrush = SelectObject(dc, fill);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const char* const captions[] = {Words.setHeading, Words.passwordHeading, Words.folderHeading};
    for (int i = 0; i < 3; ++i) {
        if (i == 1 && !r.needsPassword)
            continue;
        const int y = Headings[i].y + shift(r, Headings[i].shifts);
        // The line first: the badge covers its start.
        RECT shadow{scaled(r, 56), scaled(r, y + 9), scaled(r, ClientWidth - 8), scaled(r, y + 9) + 1};
        FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT light{shadow.left, shadow.bottom, shadow.right, shadow.bottom + 1};
        FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        wchar_t caption[32];
        const int length = MultiByteToWideChar(CP_UTF8, 0, captions[i], -1, caption, 32) - 1;
        SIZE text{};
        GetTextExtentPoint32W(dc, caption, length, &text);
        int width = scaled(r, 16) + text.cx;
        if (width < scaled(r, look::HeadingWidth))
            width = scaled(r, look::HeadingWidth);
        const int corner = scaled(r, look::HeadingHeight) / 2;
        RoundRect(dc, scaled(r, 8), scaled(r, y), scaled(r, 8) + width, scaled(r, y) + scaled(r, look::HeadingHeight),
                  corner, corner);
        TextOutW(dc, scaled(r, 16), scaled(r, y + 2), caption, length);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(fill);
    DeleteObject(outline);
}

void show(Recipient& r, int id, bool visible)
{
    ShowWindow(GetDlgItem(r.window, id), visible ? SW_SHOW : SW_HIDE);
}

void enable(Recipient& r, int id, bool enabled)
{
    EnableWindow(GetDlgItem(r.window, id), enabled ? TRUE : FALSE);
}

void enableInputs(Recipient& r, bool enabled)
{
    const int inputs[] = {PasswordBox, ShowBox, FolderBox, BrowseButton, ExtractButton};
    for (int id : inputs)
        enable(r, id, enabled);
}

// The password box's text into r.password; -1 when it is longer than any
// password.
void takePassword(Recipient& r)
{
    const HWND box = GetDlgItem(r.window, PasswordBox);
    r.passwordLength = controlText(box, reinterpret_cast<char*>(r.password), sizeof r.password);
    // Emptying the box frees its buffer with the characters still in it, and
    // a whole-text replace first copies the old text aside: each character
    // is written over where it lies, one at a time, so no copy of the
    // password stays in the heap, then the box is emptied.
    const LRESULT length = SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
    for (LRESULT at = 0; at < length; ++at) {
        SendMessageW(box, EM_SETSEL, at, at + 1);
        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"*"));
    }
    SetWindowTextW(box, L"");
}

void startExtract(Recipient& r)
{
    // The folder before the password: one that cannot be made is said
    // beside its box while the password is still there, and nothing has
    // been asked or begun.
    const HWND folderBox = GetDlgItem(r.window, FolderBox);
    const char* folderProblem = nullptr;
    if (controlText(folderBox, r.folder, sizeof r.folder) <= 0)
        folderProblem = Words.noFolder;
    else if (!farrowdeck::stub::makeOutputFolder(r.folder, &r.made))
        folderProblem = Words.folderNotMade;
    setText(r, FolderNote, folderProblem ? folderProblem : "");
    if (folderProblem) {
        SetFocus(folderBox);
        return;
    }
    if (r.needsPassword) {
        farrowdeck::platform::holdSecrets();
        takePassword(r);
    }
    r.phase = Phase::Running;
    enableInputs(r, false);
    setText(r, PasswordNote, "");
    setText(r, StatusText, Words.checking);
    show(r, ProgressBar, true);
    SendMessageW(GetDlgItem(r.window, ProgressBar), PBM_SETPOS, 0, 0);
    const HANDLE worker = CreateThread(nullptr, 1 << 20, runSequence, &r, 0, nullptr);
    if (worker)
        CloseHandle(worker);
    else
        runSequence(&r);
}

void answer(Recipient& r, bool yes)
{
    r.answer = yes ? 1 : 0;
    SetEvent(r.answered);
}

void cancel(Recipient& r)
{
    switch (r.phase) {
    case Phase::Ready:
        r.status = static_cast<int>(Status::Cancelled);
        DestroyWindow(r.window);
        break;
    case Phase::Retrying:
        farrowdeck::stub::g_interrupted = 1;
        r.phase = Phase::Running;
        enableInputs(r, false);
        answer(r, false);
        break;
    case Phase::Running:
        farrowdeck::stub::g_interrupted = 1;
        enable(r, CancelButton, false);
        setText(r, StatusText, Words.cancelling);
        break;
    case Phase::Finished:
        DestroyWindow(r.window);
        break;
    }
}

void finish(Recipient& r)
{
    r.phase = Phase::Finished;
    wipe(r.password, sizeof r.password);  // typed but never asked for: the set stopped before
    r.status = static_cast<int>(r.outcomeStatus);
    char text[reader::MessageCapacity + 64];
    if (r.outcomeStatus == Status::Ok) {
        snprintf(text, sizeof text, Words.done, r.written);
        show(r, OpenFolderButton, true);
    } else {
        char reason[reader::MessageCapacity];
        failureText(r, reason, sizeof reason);
        snprintf(text, sizeof text, "%s\r\n%s", reason, Words.nothingWritten);
        show(r, ProgressBar, false);
    }
    setText(r, StatusText, text);
    show(r, ExtractButton, false);
    setText(r, CancelButton, Words.close);
    enable(r, CancelButton, true);
    SetFocus(GetDlgItem(r.window, CancelButton));
    if (r.closeWhenFinished)
        DestroyWindow(r.window);
}

int CALLBACK browseStarted(HWND dialog, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void browse(Recipient& r)
{
    wchar_t current[MAX_PATH];
    GetWindowTextW(GetDlgItem(r.window, FolderBox), current, MAX_PATH);
    wchar_t title[64];
    MultiByteToWideChar(CP_UTF8, 0, Words.browseTitle, -1, title, 64);
    BROWSEINFOW info{};
    info.hwndOwner = r.window;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = browseStarted;
    info.lParam = reinterpret_cast<LPARAM>(current);
    if (LPITEMIDLIST chosen = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW(chosen, path))
            SetWindowTextW(GetDlgItem(r.window, FolderBox), path);
        CoTaskMemFree(chosen);
    }
}

void openFolder(Recipient& r)
{
    char folder[farrowdeck::io::PathCapacity];
    snprintf(folder, sizeof folder, "%s", r.written);
    if (char* last = strrchr(folder, '\\'))
        last[1] = '\0';
    wchar_t wide[farrowdeck::io::PathCapacity];
    if (MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, farrowdeck::io::PathCapacity) > 0)
        ShellExecuteW(r.window, L"open", wide, nullptr, nullptr, SW_SHOWNORMAL);
}

void askReplace(Recipient& r)
{
    char folder[farrowdeck::io::PathCapacity];
    snprintf(folder, sizeof folder, "%s", r.replacePath);
    char* last = strrchr(folder, '\\');
    const char* name = last ? last + 1 : folder;
    if (last)
        *last = '\0';  // `folder` ends before the name, which stays readable after it
    char question[2 * farrowdeck::io::PathCapacity + 128];
    snprintf(question, sizeof question, Words.replaceQuestion, name, last ? folder : r.folder);
    wchar_t wide[sizeof question];
    MultiByteToWideChar(CP_UTF8, 0, question, -1, wide, sizeof question);
    wchar_t caption[farrowdeck::io::PathCapacity];
    GetWindowTextW(r.window, caption, farrowdeck::io::PathCapacity);
    answer(r, MessageBoxW(r.window, wide, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Recipient* found = g_recipient;
    if (!found || !found->window)
        return DefWindowProcW(window, message, wParam, lParam);
    Recipient& r = *found;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ExtractButton:
            if (r.phase == Phase::Ready)
                startExtract(r);
            else if (r.phase == Phase::Finished)
                DestroyWindow(window);  // Enter on the result closes, as Close does
            else if (r.phase == Phase::Retrying) {
                r.phase = Phase::Running;
                enableInputs(r, false);
                setText(r, PasswordNote, "");
                takePassword(r);
                answer(r, true);
            }
            return 0;
        case CancelButton:
            cancel(r);
            return 0;
        case ShowBox: {
            const bool shown = SendMessageW(GetDlgItem(window, ShowBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
            SendMessageW(GetDlgItem(window, PasswordBox), EM_SETPASSWORDCHAR, shown ? 0 : 0x25CF, 0);
            InvalidateRect(GetDlgItem(window, PasswordBox), nullptr, TRUE);
            return 0;
        }
        case BrowseButton:
            browse(r);
            return 0;
        case OpenFolderButton:
            openFolder(r);
            return 0;
        }
        break;
    case AskAgain: {
        r.phase = Phase::Retrying;
        char note[128];
        const int left = farrowdeck::format::PasswordTries - ++r.tries;
        snprintf(note, sizeof note, Words.wrongPassword, Words.triesLeft[left < 0 ? 0 : left]);
        setText(r, PasswordNote,
                r.lastFailure && strcmp(r.lastFailure, farrowdeck::format::PasswordTooLong) == 0 ? Words.tooLong : note);
        setText(r, StatusText, "");
        show(r, ProgressBar, false);
        enable(r, PasswordBox, true);
        enable(r, ShowBox, true);
        enable(r, ExtractButton, true);
        SetFocus(GetDlgItem(window, PasswordBox));
        return 0;
    }
    case AskReplace:
        askReplace(r);
        return 0;
    case Writing:
    case Percent: {
        const int percent = message == Percent ? static_cast<int>(wParam) : 0;
        char text[sizeof r.shownName + 32];
        snprintf(text, sizeof text, Words.progress, r.shownName, percent);
        if (!farrowdeck::stub::g_interrupted)
            setText(r, StatusText, text);
        SendMessageW(GetDlgItem(window, ProgressBar), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
        return 0;
    }
    case Finished:
        finish(r);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), look::DialogBackground);
        return reinterpret_cast<LRESULT>(r.background);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        paintHeadings(r, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DPICHANGED: {
        r.dpi = HIWORD(wParam);
        makeFonts(r);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layOut(r);
        return 0;
    }
    case WM_CLOSE:
        if (r.phase == Phase::Running || r.phase == Phase::Retrying) {
            r.closeWhenFinished = true;
            cancel(r);
            return 0;
        }
        if (r.phase == Phase::Ready)
            r.status = static_cast<int>(Status::Cancelled);
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void addControl(Recipient& r, int id, const wchar_t* kind, DWORD style, const char* text)
{
    const HWND control = CreateWindowExW(kind[0] == L'E' ? WS_EX_CLIENTEDGE : 0, kind, L"",
                                         WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, r.window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (text)
        setText(control, text);
}

void addControls(Recipient& r, const reader::SetInfo& info)
{
    char text[4 * farrowdeck::io::PathCapacity];
    const char* program = reader::fileNameOf(info.path);
    addControl(r, SetName, L"STATIC", SS_NOPREFIX, program);
    char name[4 * sizeof info.name + 1];
    if (info.encrypted)
        snprintf(text, sizeof text, "%s", Words.holdsEncrypted);
    else
        snprintf(text, sizeof text, Words.holds, reader::printableName(info, name, sizeof name));
    addControl(r, Holds, L"STATIC", SS_NOPREFIX, text);
    char count[32];
    const char* stem = reader::fileNameOf(info.stem);
    if (info.fileCount <= 1)
        snprintf(text, sizeof text, "%s", Words.readsOne);
    else
    {
        char last[32];
        snprintf(text, sizeof text, Words.readsMany, reader::formatCount(info.fileCount, count, sizeof count), stem,
                 stem, reader::formatCount(info.fileCount - 1, last, sizeof last));
    }
    addControl(r, Reads, L"STATIC", SS_NOPREFIX, text);
    const DWORD hidden = r.needsPassword ? WS_TABSTOP : 0;
    addControl(r, PasswordBox, L"EDIT", ES_PASSWORD | ES_AUTOHSCROLL | hidden, nullptr);
    SendMessageW(GetDlgItem(r.window, PasswordBox), EM_LIMITTEXT, farrowdeck::format::MaxPasswordLength, 0);
    addControl(r, ShowBox, L"BUTTON", BS_AUTOCHECKBOX | hidden, Words.show);
    addControl(r, PasswordNote, L"STATIC", SS_NOPREFIX, "");
    const int passwordControls[] = {PasswordBox, ShowBox, PasswordNote};
    if (!r.needsPassword)
        for (int id : passwordControls)
            show(r, id, false);
    addControl(r, FolderLabel, L"STATIC", 0, Words.extractTo);
    addControl(r, FolderBox, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, r.setFolder);
    addControl(r, BrowseButton, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, Words.browse);
    addControl(r, FolderNote, L"STATIC", SS_NOPREFIX, "");
    addControl(r, ProgressBar, PROGRESS_CLASSW, 0, nullptr);
    show(r, ProgressBar, false);
    addControl(r, StatusText, L"STATIC", SS_NOPREFIX, "");
    addControl(r, OpenFolderButton, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, Words.openFolder);
    show(r, OpenFolderButton, false);
    addControl(r, ExtractButton, L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, Words.extract);
    addControl(r, CancelButton, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, Words.cancel);
}

int runWindow(const char* selfPath, farrowdeck::io::File self)
{
    using farrowdeck::stub::g_reader;
    using farrowdeck::stub::NoWindow;
    Recipient r;
    r.firstProblem[0] = '\0';
    r.outcomeMessage[0] = '\0';
    r.written[0] = '\0';
    r.shownName[0] = '\0';
    snprintf(r.setFolder, sizeof r.setFolder, "%s", selfPath);
    if (char* last = strrchr(r.setFolder, '\\'))
        last[last - r.setFolder <= 2 ? 1 : 0] = '\0';
    snprintf(r.folder, sizeof r.folder, "%s", r.setFolder);
    const size_t folderLength = strlen(r.setFolder);
    snprintf(r.shownFolder, sizeof r.shownFolder, "%s%s", r.setFolder,
             folderLength && r.setFolder[folderLength - 1] == '\\' ? "" : "\\");

    if (!loadUi(&g_ui))
        return NoWindow;
    // The console the system made for this program would stay open, empty.
    ShowWindow(GetConsoleWindow(), SW_HIDE);
    FreeConsole();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitialize(nullptr);
    r.answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    r.background = CreateSolidBrush(look::DialogBackground);

    reader::ReadError error;
    const Status opened = self == farrowdeck::io::NoFile ? Status::Io : reader::openSetFd(g_reader, self, selfPath, &error);
    if (opened != Status::Ok) {
        // Before the window: what the set is cannot be shown.
        wchar_t text[reader::MessageCapacity];
        MultiByteToWideChar(CP_UTF8, 0, Words.setDamaged, -1, text, reader::MessageCapacity);
        MessageBoxW(nullptr, text, L"Farrowdeck", MB_OK | MB_ICONERROR);
        return static_cast<int>(opened);
    }
    const reader::SetInfo& info = g_reader->info;
    r.needsPassword = reader::needsPassword(info);

    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = windowProcedure;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.hIcon = LoadIconW(kind.hInstance, MAKEINTRESOURCEW(1));
    kind.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    kind.hbrBackground = r.background;
    kind.lpszClassName = L"FarrowdeckRecipient";
    RegisterClassExW(&kind);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    g_recipient = &r;
    r.window = CreateWindowExW(0, kind.lpszClassName, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                               nullptr, kind.hInstance, nullptr);
    if (!r.window)
        return static_cast<int>(Status::Io);
    setText(r.window, reader::fileNameOf(info.path));
    r.dpi = windowDpi(r.window);
    makeFonts(r);
    addControls(r, info);
    layOut(r);
    const SIZE frame = frameSize(r, style);
    SetWindowPos(r.window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(r.window, SW_SHOWNORMAL);
    SetFocus(GetDlgItem(r.window, r.needsPassword ? PasswordBox : ExtractButton));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(r.window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    g_recipient = nullptr;
    wipe(r.password, sizeof r.password);
    reader::closeSet(g_reader);
    return r.status;
}

}  // namespace

namespace farrowdeck::stub {

int runRecipientWindow(const char* selfPath, farrowdeck::io::File self)
{
    // In the unnamed namespace, where the table's names hide the system's.
    return runWindow(selfPath, self);
}

}  // namespace farrowdeck::stub
