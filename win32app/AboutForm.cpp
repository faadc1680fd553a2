#include "win32app/AboutForm.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>

#include "platform/win32/ShellCalls.h"
#include "win32app/Messages.h"
#include "win32app/Pictures.h"

namespace farrowdeck::win32app {
namespace {

namespace layout = forms::geometry::aboutForm;
constexpr int ClientWidth = layout::client.width;
// Between a link's end and the window's right edge.
constexpr int LinkMargin = 8;
// The input holds red in its high byte, while a COLORREF holds it in the low one: 0x112233 becomes
// 0x00332211.
COLORREF colourRef(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The hot-track colour as Windows has it by default. A theme's own can be
// all but white (Wine's is 224, 224, 224), unreadable on this window's
// white: the captions keep the default, as the Linux face does.
constexpr COLORREF HotLight = RGB(0, 102, 204);

}  // namespace

TformAbout::TformAbout(HWND owner)
{
    create(owner, {L"TformAbout", wide(forms::AboutCaption), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                   WS_EX_TOOLWINDOW, clientSize(layout::client), true, {}, nullptr, 11, RGB(255, 255, 255)});
    // Every label takes its clicks (SS_NOTIFY), so a click on one that is
    // no link does nothing instead of reaching the background.
    const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY;
    addControl(Image1, L"STATIC", L"", SS_BITMAP | SS_REALSIZECONTROL | SS_NOTIFY, layout::Image1);
    addControl(Label1, L"STATIC", wide(forms::AuthorCaption), label, layout::Label1);
    addControl(progammerLbl, L"STATIC", L"", label, layout::progammerLbl);
    addControl(Label3, L"STATIC", wide(forms::EmailCaption), label, layout::Label3);
    addControl(emailLbl, L"STATIC", L"", label, layout::emailLbl);
    addControl(noticeLbl, L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX,
               layout::noticeBar);
    addControl(Label5, L"STATIC", wide(forms::WebsiteCaption), label, layout::Label5);
    addControl(websiteLbl, L"STATIC", L"", label, layout::websiteLbl);
    for (const int link : {emailLbl, websiteLbl})
        SetWindowSubclass(control(link), &TformAbout::linkProc, 1, reinterpret_cast<DWORD_PTR>(this));
    makeFonts();
}

TformAbout::~TformAbout()
{
    // This must come before ~Form destroys the window: the controls still exist here, and
    // afterwards no message can reach linkProc with a pointer to a form that is going away.
    for (const int link : {emailLbl, websiteLbl})
        RemoveWindowSubclass(control(link), &TformAbout::linkProc, 1);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_linkFont), static_cast<HGDIOBJ>(m_noticeFont),
                           static_cast<HGDIOBJ>(m_banner)})
        if (object != nullptr)
            DeleteObject(object);
}

void TformAbout::makeFonts()
{
    // Also runs again after each DPI change, so the previous objects go first; on the first call
    // all three are null.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_linkFont), static_cast<HGDIOBJ>(m_noticeFont),
                           static_cast<HGDIOBJ>(m_banner)})
        if (object != nullptr)
            DeleteObject(object);
    m_linkFont = createFont(dpi(), 11, L"MS Sans Serif", false, true);
    m_noticeFont = createFont(dpi(), 8, L"Comic Sans MS", true);
    SendMessageW(control(emailLbl), WM_SETFONT, reinterpret_cast<WPARAM>(m_linkFont), TRUE);
    SendMessageW(control(websiteLbl), WM_SETFONT, reinterpret_cast<WPARAM>(m_linkFont), TRUE);
    SendMessageW(control(noticeLbl), WM_SETFONT, reinterpret_cast<WPARAM>(m_noticeFont), TRUE);
    // The form owns the bitmap; the next makeFonts() or the destructor deletes it.
    m_banner = bannerPicture(s(169), s(49));
    SendMessageW(control(Image1), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_banner));
}

void TformAbout::onPaint(HDC dc)
{
    paintBevelLine(dc, s(layout::Bevel1.left), s(layout::Bevel1.top), s(layout::Bevel1.width));
}

void TformAbout::onDpiChanged()
{
    makeFonts();
    fitLinks();
}

void TformAbout::onShow()
{
    FormShow();
}

void TformAbout::FormShow()
{
    const forms::AboutTexts content = forms::aboutTexts();
    setWindowText(control(progammerLbl), wide(content.author));
    setWindowText(control(websiteLbl), wide(content.website));
    setWindowText(control(emailLbl), wide(content.email));
    setWindowText(control(noticeLbl), wide(content.notice));
    fitLinks();
    setHovered(nullptr);
}

void TformAbout::fitLinks()
{
    // The links are as wide as their text, so the pointer is over one
    // only where it shows. A link opens what it shows, so none may be cut:
    // the window widens for a longer one (the notice bar with it).
    int clientWidth = ClientWidth;
    for (const int link : {emailLbl, websiteLbl}) {
        const HWND label = control(link);
        Place place = link == emailLbl ? layout::emailLbl : layout::websiteLbl;
        place.width = textWidth(label) + 1;
        clientWidth = std::max(clientWidth, place.left + place.width + LinkMargin);
        placeControl(label, place);
    }
    Place notice = layout::noticeBar;
    notice.width = clientWidth;
    placeControl(control(noticeLbl), notice);
    resizeClient({clientWidth, layout::client.height});
}

void TformAbout::onCommand(int id, int code, HWND)
{
    // Static controls send other notifications too, such as a double click; only the single click
    // counts.
    if (code != STN_CLICKED)
        return;
    switch (id) {
    case emailLbl: return click(forms::AboutTarget::Email);
    case websiteLbl: return click(forms::AboutTarget::Website);
    case Image1: return click(forms::AboutTarget::Picture);
    default: return click(forms::AboutTarget::Other);
    }
}

void TformAbout::click(forms::AboutTarget target)
{
    // The links open exactly what their labels show now.
    const forms::AboutAction action =
        forms::aboutClick(target, utf8(windowText(control(websiteLbl))), utf8(windowText(control(emailLbl))));
    switch (action.click) {
    case forms::AboutClick::Nothing: break;
    // endModal() only stores the result. The loop in showModal() sees it once this handler has
    // returned, and then hides the window.
    case forms::AboutClick::CloseWindow: endModal(ResultCancel); break;
    case forms::AboutClick::OpenLink: platform::shellOpen(action.address, handle()); break;
    }
}

bool TformAbout::controlColour(HWND control, COLORREF& colour) const
{
    if (GetDlgCtrlID(control) == noticeLbl) {
        colour = RGB(0, 0, 0);
        return true;
    }
    // A child that is not the notice bar gets the form's own background, so it blends in.
    colour = background();
    return true;
}

COLORREF TformAbout::textColour(HWND label) const
{
    switch (GetDlgCtrlID(label)) {
    case Label1:
    case Label3:
    case Label5:
        return HotLight;
    case progammerLbl:
        return colourRef(forms::LinkHoverColour);
    case emailLbl:
    case websiteLbl:
        return colourRef(forms::linkColour(label == m_hovered));
    case noticeLbl:
        return RGB(255, 255, 255);
    default:
        return GetSysColor(COLOR_WINDOWTEXT);
    }
}

bool TformAbout::onMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    // A click on the window's own background closes it.
    if (message == WM_LBUTTONUP) {
        click(forms::AboutTarget::Background);
        result = 0;
        return true;
    }
    return false;
}

void TformAbout::setHovered(HWND link)
{
    if (link == m_hovered)
        return;
    // Both the link left and the link entered need repainting; the new value is stored first, so
    // both repaint with the right colour.
    const HWND before = m_hovered;
    m_hovered = link;
    if (before != nullptr)
        InvalidateRect(before, nullptr, TRUE);
    if (link != nullptr)
        InvalidateRect(link, nullptr, TRUE);
}

LRESULT CALLBACK TformAbout::linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data)
{
    auto* form = reinterpret_cast<TformAbout*>(data);
    switch (message) {
    case WM_SETCURSOR:
        // Returning TRUE here ends the handling, so nothing sets the arrow of the window class
        // over the hand.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        // Leave tracking is used up by one WM_MOUSELEAVE, so it is requested anew on each entry,
        // but not on every move within the same link.
        if (form->m_hovered != window) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = window;
            TrackMouseEvent(&track);
            form->setHovered(window);
        }
        break;
    case WM_MOUSELEAVE:
        // When the pointer goes straight from one link to the other, the new link may already be
        // marked; a late leave message from the old one must not clear it.
        if (form->m_hovered == window)
            form->setHovered(nullptr);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace farrowdeck::win32app
