// The Win32 face's windows in each of their states, measured under Wine
// with the fonts they draw in, at 96 DPI and after a move to a 144 DPI
// screen (WM_DPICHANGED, as the system sends it): each text a label, a
// check box or a button shows fits inside it, and no two cover each other.
// With FD_WINDOW_SHOTS set to a folder (and a display), each state is also
// saved there as a BMP for a person to look at.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "forms/OptionAction.h"
#include "forms/SummaryLines.h"
#include "testkit/SummaryStates.h"
#include "win32app/AboutForm.h"
#include "win32app/InfoForm.h"
#include "win32app/MainForm.h"
#include "win32app/Messages.h"
#include "win32app/OptionForm.h"
#include "win32app/ProgressForm.h"

namespace farrowdeck::win32app {
namespace {

// One control as textsOf() found it. The box and the text are copies taken at that moment, so a
// new layout makes them stale, and lookAtBothDpis() gathers them afresh at each DPI. The handle is
// borrowed from the form.
struct Shown {
    HWND control;
    std::wstring text;
    RECT box;  // in the window's client coordinates
};

// The buffer starts zeroed, so a failed call gives an empty name, which matches none of the kinds
// compared with it.
std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Walks the direct children only, from the first through its siblings. Edit fields and lists are
// passed over, but a visible label without text is kept: it cannot be clipped, yet it still counts
// for overlaps.
std::vector<Shown> textsOf(HWND window)
{
    std::vector<Shown> shown;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // Its own flag: the window itself need not be on screen.
        if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0)
            continue;
        const std::wstring kind = className(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (kind != L"Static" && kind != L"Button")
            continue;
        // The type bits hold a number, not separate flags, so they are compared as a whole under
        // the mask.
        if (kind == L"Static" && (style & SS_TYPEMASK) == SS_BITMAP)
            continue;
        // A group box surrounds other controls, so its rectangle would be reported as overlapping
        // each text inside it.
        if (kind == L"Button" && (style & BS_TYPEMASK) == BS_GROUPBOX)
            continue;
        RECT box{};
        GetWindowRect(child, &box);
        // A RECT is two POINTs in a row, so both corners are mapped at once from the screen to the
        // window's client area.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        shown.push_back({child, windowText(child), box});
    }
    return shown;
}

// Why the control does not show its whole text; empty when it does.
std::string clipping(const Shown& shown, UINT dpi, int clientWidth)
{
    if (shown.text.empty())
        return {};
    const HWND control = shown.control;
    // A new DC starts with the system font, so the control's own is selected before measuring. It
    // stays the control's and is not deleted here.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT room{};
    GetClientRect(control, &room);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    std::string why;
    // A plain left-aligned label wraps at words, so its height decides. The other kinds are
    // measured as a single line.
    if (className(control) == L"Static" && (style & SS_TYPEMASK) == SS_LEFT) {
        RECT needed = room;
        // Only calculates: the width is kept and the bottom moves down to the last wrapped line.
        // The right edge grows only when a single word is wider than the label, which is why both
        // edges are compared.
        DrawTextW(dc, shown.text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (needed.bottom > room.bottom || needed.right > room.right)
            why = "wraps to " + std::to_string(needed.bottom) + " px, has " + std::to_string(room.bottom);
    } else {
        SIZE text{};
        GetTextExtentPoint32W(dc, shown.text.c_str(), static_cast<int>(shown.text.size()), &text);
        int beside = 0;  // a check box's or radio button's box and gap
        int margin = 0;  // a push button's edges
        if (className(control) == L"Button") {
            const LONG type = style & BS_TYPEMASK;
            // The text does not get the whole control: a push button loses 6 px at 96 DPI and 9 at
            // 144, a check box 16 and 24.
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
                margin = MulDiv(6, static_cast<int>(dpi), 96);
            else
                beside = MulDiv(16, static_cast<int>(dpi), 96);
        }
        // A label that ends in "..." when its text is longer than all the
        // room up to the window's edge: it has to have taken all of it.
        const bool ellipsis = (style & SS_ELLIPSISMASK) != 0 && className(control) == L"Static";
        // Within 8 px of the client's right edge at 96 DPI, 12 at 144, with one more for rounding.
        // In a client area 400 px wide at 96 DPI, a label ending at 391 may cut its text, while
        // one ending at 390 is reported.
        const bool allRoom = shown.box.right >= clientWidth - MulDiv(8, static_cast<int>(dpi), 96) - 1;
        if (text.cx + beside + margin > room.right && !(ellipsis && allRoom))
            why = "needs " + std::to_string(text.cx + beside + margin) + " px, has " + std::to_string(room.right);
        // One pixel of excess height is let pass: a text 17 px high fits in 16, one of 18 does
        // not. Appended, so that a width fault found above is kept.
        if (text.cy > room.bottom + 1)
            why += " is " + std::to_string(room.bottom) + " px high, the text " + std::to_string(text.cy);
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return why;
}

// Returns sentences instead of failing at once, so that one run reports the faults of every state
// and DPI together.
std::vector<std::string> faults(const std::string& state, HWND window, UINT dpi)
{
    std::vector<std::string> found;
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<Shown> shown = textsOf(window);
    const std::string where = state + " at " + std::to_string(dpi) + " DPI: ";
    for (const Shown& one : shown) {
        const std::string why = clipping(one, dpi, client.right);
        if (!why.empty())
            found.push_back(where + "\"" + utf8(one.text) + "\" " + why);
        // Right and bottom of a RECT lie just outside it, so a box that ends exactly at the
        // client's edge is still inside.
        if (one.box.left < 0 || one.box.top < 0 || one.box.right > client.right || one.box.bottom > client.bottom)
            found.push_back(where + "\"" + utf8(one.text) + "\" reaches out of the window");
    }
    // Starting at i + 1 compares each pair once and no control with itself.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            RECT common{};
            // Boxes that only touch, one ending at 100 and the next starting there, have no common
            // area and pass.
            if (IntersectRect(&common, &shown[i].box, &shown[j].box))
                found.push_back(where + "\"" + utf8(shown[i].text) + "\" and \"" + utf8(shown[j].text) +
                                "\" overlap");
        }
    return found;
}

// Saves what the window shows now, when a folder for that is given.
void shot(HWND window, const std::string& name)
{
    char folder[MAX_PATH] = {};
    if (GetEnvironmentVariableA("FD_WINDOW_SHOTS", folder, MAX_PATH) == 0)
        return;
    ShowWindow(window, SW_SHOWNA);
    // The pixels are copied from the screen, so another window on top would end up in the picture.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Gives messages still waiting 200 ms to be handled before the copy is made.
    const DWORD until = GetTickCount() + 200;
    while (GetTickCount() < until) {
        pumpMessages();
        Sleep(20);
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height stores the rows bottom up, the order a BMP file has them in, so the bits
    // can be written as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    // GDI may hold drawing back in a batch. It has to be finished before the bits are read
    // directly from memory.
    GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes, stored as 304.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, 1, static_cast<std::size_t>(stride * height), out);
        std::fclose(out);
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    ShowWindow(window, SW_HIDE);
}

// Looks at the window at 96 DPI and again after it moved to a 144 DPI
// screen; each time, the window's own state is laid out first.
void lookAtBothDpis(Form& form, const std::string& state, std::vector<std::string>& found)
{
    const HWND window = form.handle();
    // A form looked at before comes in at 144 DPI, so the first round then moves it back to 96.
    for (const UINT dpi : {96u, 144u}) {
        if (form.dpi() != dpi) {
            // The client area scaled as the window's places are; the frame
            // keeps its edges.
            RECT frame{};
            RECT client{};
            GetWindowRect(window, &frame);
            GetClientRect(window, &client);
            // Only the client's growth is added to the frame. From 96 to 144 DPI, a client 400 px
            // wide in a frame of 416 becomes 600, and the frame 616: the edges stay at 16.
            RECT suggested{frame.left, frame.top,
                           frame.right + MulDiv(client.right, static_cast<int>(dpi), static_cast<int>(form.dpi())) - client.right,
                           frame.bottom + MulDiv(client.bottom, static_cast<int>(dpi), static_cast<int>(form.dpi())) - client.bottom};
            // Sent, not posted: the form has handled the move when this returns, and the rectangle
            // on the stack is still there while it does.
            SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        }
        // A failed ASSERT leaves only this function. The calling test goes on with its next state.
        ASSERT_EQ(form.dpi(), dpi);
        // With no texts found there would be no faults either, and the test would pass without
        // having looked at anything.
        EXPECT_GE(textsOf(window).size(), 2u) << state << ": the window's texts were not found";
        const std::vector<std::string> more = faults(state, window, dpi);
        found.insert(found.end(), more.begin(), more.end());
        shot(window, state + "-" + std::to_string(dpi));
    }
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST(TextFit, SummaryShowsEveryLineWholeInEachKindOfJob)
{
    std::vector<std::string> found;
    for (const test::SummaryState& state : test::summaryStates()) {
        TformInfo form(nullptr);
        form.show(forms::summaryLines(state.job, NumberSeparators{}));
        lookAtBothDpis(form, std::string("summary-") + state.name, found);
    }
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(TextFit, CryptOnlySummaryHidesTheEmptyValueOverItsCaption)
{
    // Taken by its position among the states, so the next line makes sure it is still the
    // crypt-only job.
    const SplitJob crypt = test::summaryStates()[1].job;
    ASSERT_TRUE(crypt.cryptOnly);
    TformInfo form(nullptr);
    form.show(forms::summaryLines(crypt, NumberSeparators{}));
    EXPECT_EQ(windowText(form.control(TformInfo::splitLbl)), L"Do not split, crypt only");
    // Reads the label's own flag. IsWindowVisible would also say no when just the form is off
    // screen.
    EXPECT_EQ(GetWindowLongW(form.control(TformInfo::splitSzLbl), GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(windowText(form.control(TformInfo::protectionNoteLbl)), L"(classic: readable from the set)");
}

TEST(TextFit, OptionWindowShowsEveryState)
{
    using forms::ContextMenuState;
    const std::pair<const char*, ContextMenuState> states[] = {
        {"option-in-place", ContextMenuState::InPlace}, {"option-partly", ContextMenuState::Partly},
        {"option-absent", ContextMenuState::Absent}, {"option-unreadable", ContextMenuState::Unreadable},
        {"option-no-library", ContextMenuState::NoRegistrar}};
    std::vector<std::string> found;
    for (const auto& [name, entries] : states) {
        TformOption form(nullptr);
        forms::OptionFormState state;
        state.entries = entries;
        state.contextMenuTicked = forms::entriesShownTicked(entries);
        state.contextMenuEnabled = forms::entriesKnown(entries);
        // Ticked in one of the five states, so that the window is looked at with both settings.
        state.strongEncryption = entries == ContextMenuState::Absent;
        form.showState(state);
        lookAtBothDpis(form, name, found);
        EXPECT_EQ(utf8(windowText(form.control(TformOption::classicNoteLbl))), forms::OptionClassicNote);
    }
    EXPECT_TRUE(found.empty()) << joined(found);
}

// One form goes through all the states, each step building on the one before, so their order
// matters.
TEST(TextFit, MainWindowShowsEveryState)
{
    TformMain form(L"", "C:\\Program Files\\Farrowdeck\\");
    std::vector<std::string> found;
    lookAtBothDpis(form, "main-empty", found);
    SetWindowTextW(form.control(TformMain::fnEdit), L"C:\\Users\\ann\\Documents\\holiday photos.tar");
    SendMessageW(form.control(TformMain::spzList), LB_SETCURSEL, 3, 0);
    lookAtBothDpis(form, "main-file-named", found);
    // BM_CLICK acts as a user's click and notifies the form, which BM_SETCHECK would not do.
    SendMessageW(form.control(TformMain::customChk), BM_CLICK, 0, 0);
    ASSERT_TRUE(isChecked(form.control(TformMain::customChk)));
    lookAtBothDpis(form, "main-custom-size", found);
    SendMessageW(form.control(TformMain::dontSplitChk), BM_CLICK, 0, 0);
    ASSERT_TRUE(isChecked(form.control(TformMain::dontSplitChk)));
    lookAtBothDpis(form, "main-crypt-only", found);
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(TextFit, ProgressWindowShowsALongOperation)
{
    SplitJob job;
    TformProgress form(nullptr, job);
    form.showOperation("Writing ..\\Documents\\holiday photos of the whole long summer.3");
    std::vector<std::string> found;
    lookAtBothDpis(form, "progress", found);
    EXPECT_TRUE(found.empty()) << joined(found);
}

// The About window sets its texts as it is shown: it is looked at from a
// timer while its modal loop runs, then closed.
TformAbout* g_about = nullptr;
// A timer procedure gets no pointer of the caller's, so the test hands over its locals through
// these globals. They are valid only while showModal() runs.
std::vector<std::string>* g_found = nullptr;

void CALLBACK lookAtAbout(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Stopped first: saving a picture pumps messages, and a timer still running could enter this
    // function again in the middle of the look.
    KillTimer(nullptr, timer);
    lookAtBothDpis(*g_about, "about", *g_found);
    // Ends the modal loop. Without it showModal() would not return to the test.
    g_about->endModal(ResultCancel);
}

TEST(TextFit, AboutWindowShowsItsTextsWholeAndItsCaptionsReadable)
{
    TformAbout about(nullptr);
    std::vector<std::string> found;
    g_about = &about;
    g_found = &found;
    // Without a window the system chooses the timer's id, which the callback receives and stops it
    // by. Both globals are set before this, and the modal loop delivers the tick.
    SetTimer(nullptr, 0, 10, &lookAtAbout);
    about.showModal();
    EXPECT_TRUE(found.empty()) << joined(found);
    EXPECT_FALSE(windowText(about.control(TformAbout::emailLbl)).empty());
}

}  // namespace
}  // namespace farrowdeck::win32app
