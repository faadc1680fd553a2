#include "win32app/InfoForm.h"

#include "win32app/Messages.h"

#include <algorithm>

namespace farrowdeck::win32app {
namespace {

namespace layout = forms::geometry::infoForm;

}  // namespace

TformInfo::TformInfo(HWND owner)
{
    // A tool-window frame with no caption text and no system menu.
    create(owner, {L"TformInfo", L"", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME,
                   clientSize(layout::client), true, {}, nullptr, 11, inactiveCaptionText()});
    addHeading(headingPlace(layout::heading), L"Information");
    // Each label reaches to the right edge until show() fits it to its
    // text; one longer than that room (a long file name) ends in "..."
    // rather than in a cut letter.
    const auto label = [this](Control id, const wchar_t* text, forms::geometry::Point place) {
        addControl(id, L"STATIC", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS, layout::label(place));
    };
    label(Label4, L"File size   : ", layout::Label4);
    label(fzLbl, L"", layout::fzLbl);
    label(Label6, L"Stub size : ", layout::Label6);
    label(stubSzLbl, L"", layout::stubSzLbl);
    label(splitLbl, L"Split Size :", layout::splitLbl);
    label(splitSzLbl, L"", layout::splitSzLbl);
    label(fileNumLbl, L"", layout::fileNumLbl);
    label(checksumLbl, L"", layout::checksumLbl);
    label(systemLbl, L"", layout::systemLbl);
    label(protectionLbl, L"", layout::protectionLbl);
    label(protectionNoteLbl, L"", layout::protectionNoteLbl);
    addControl(BitBtn1, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, layout::BitBtn1);
    addControl(cancelBtn, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, layout::cancelBtn);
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
            put(protectionLbl, line.caption);
            put(protectionNoteLbl, line.value);
            break;
        }
    }
    fitRows();
}

void TformInfo::fitRows()
{
    placeRow(Label4, fzLbl, layout::Label4, layout::fzLbl);
    placeRow(Label6, stubSzLbl, layout::Label6, layout::stubSzLbl);
    placeRow(splitLbl, splitSzLbl, layout::splitLbl, layout::splitSzLbl);
    placeRow(fileNumLbl, 0, layout::fileNumLbl, {});
    placeRow(checksumLbl, 0, layout::checksumLbl, {});
    placeRow(systemLbl, 0, layout::systemLbl, {});
    placeRow(protectionLbl, 0, layout::protectionLbl, {});
    placeRow(protectionNoteLbl, 0, layout::protectionNoteLbl, {});
}

void TformInfo::placeRow(int caption, int value, forms::geometry::Point captionPlace,
                         forms::geometry::Point valuePlace)
{
    // An empty label still paints its background: left visible, the empty
    // value of crypt only covered the caption's end.
    const auto fit = [this](int id, forms::geometry::Point place) {
        const HWND label = control(id);
        const bool shown = !windowText(label).empty();
        ShowWindow(label, shown ? SW_SHOWNA : SW_HIDE);
        forms::geometry::Rect box = layout::label(place);
        box.width = std::max(1, std::min(box.width, textWidth(label)));
        placeControl(label, box);
        return shown ? box.left + box.width : place.x;
    };
    const int captionEnd = fit(caption, captionPlace);
    if (value != 0)
        fit(value, {std::max(valuePlace.x, captionEnd + layout::CaptionGap), valuePlace.y});
}

void TformInfo::onCommand(int id, int, HWND)
{
    if (id == BitBtn1)
        endModal(ResultOk);
    else if (id == cancelBtn)
        endModal(ResultCancel);
}

}  // namespace farrowdeck::win32app
