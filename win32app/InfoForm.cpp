#include "win32app/InfoForm.h"

#include "win32app/Messages.h"

namespace farrowdeck::win32app {
namespace {

constexpr int ClientWidth = 288;
// Three rows below the original ones (the checksum file, the system and
// what the password does).
constexpr int ClientHeight = 174;

}  // namespace

TformInfo::TformInfo(HWND owner)
{
    // A tool-window frame with no caption text and no system menu.
    create(owner, {L"TformInfo", L"", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME,
                   {ClientWidth, ClientHeight}, true, {}, nullptr, 11, inactiveCaptionText()});
    addHeading({{8, 8}, {16, 10}, {55, 17}, 226}, L"Information");
    // The labels size to their text: each reaches to the right edge, so a
    // long figure shows whole.
    const auto label = [this](Control id, const wchar_t* text, int left, int top) {
        addControl(id, L"STATIC", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX, {left, top, ClientWidth - 8 - left, 13});
    };
    label(Label4, L"File size   : ", 16, 32);
    label(fzLbl, L"", 75, 32);
    label(Label6, L"Stub size : ", 16, 49);
    label(stubSzLbl, L"", 75, 49);
    label(splitLbl, L"Split Size :", 16, 65);
    label(splitSzLbl, L"", 75, 65);
    label(fileNumLbl, L"", 16, 81);
    label(checksumLbl, L"", 16, 96);
    label(systemLbl, L"", 16, 111);
    label(protectionLbl, L"", 16, 126);
    addControl(BitBtn1, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, {56, 144, 75, 25});
    addControl(cancelBtn, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {160, 144, 75, 25});
    setDefaultButton(BitBtn1);
    setInitialFocus(BitBtn1);
}

void TformInfo::show(const forms::SummaryLines& summary)
{
    using forms::SummaryItem;
    const auto put = [this](Control label, const std::string& text) { setWindowText(control(label), wide(text)); };
    for (const forms::SummaryLine& line : summary.lines) {
        switch (line.item) {
        case SummaryItem::FileSize:
            put(Label4, line.caption);
            put(fzLbl, line.value);
            break;
        case SummaryItem::StubSize:
            put(Label6, line.caption);
            put(stubSzLbl, line.value);
            break;
        case SummaryItem::Split:
            put(splitLbl, line.caption);
            put(splitSzLbl, line.value);
            break;
        case SummaryItem::FileCount:
            put(fileNumLbl, line.caption + line.value);
            break;
        case SummaryItem::Checksums:
            put(checksumLbl, line.caption + line.value);
            break;
        case SummaryItem::System:
            put(systemLbl, line.caption + line.value);
            break;
        case SummaryItem::Protection:
            put(protectionLbl, line.caption + line.value);
            break;
        }
    }
}

void TformInfo::onCommand(int id, int, HWND)
{
    if (id == BitBtn1)
        endModal(ResultOk);
    else if (id == cancelBtn)
        endModal(ResultCancel);
}

}  // namespace farrowdeck::win32app
