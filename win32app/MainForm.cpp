#include "win32app/MainForm.h"

#include <commctrl.h>
#include <shellapi.h>

#include "forms/AboutTexts.h"
#include "forms/MainFormState.h"
#include "format/Conventions.h"
#include "platform/win32/ShellCalls.h"
#include "support/SizeText.h"
#include "support/Wipe.h"
#include "win32app/AboutForm.h"
#include "win32app/Messages.h"
#include "win32app/Pictures.h"
#include "win32app/ShellDialogs.h"

namespace farrowdeck::win32app {
namespace {

namespace layout = forms::geometry::mainForm;

constexpr int RowHeight = layout::RowHeight;  // at 96 DPI
constexpr DWORD MainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The controls in GroupBox1 are given within it, as designed, and placed on
// the window.
using layout::onWindow;

// A drop-down list's height is its list's: the box and room for the three
// rows below it.
Place dropDown(Place box)
{
    box.height += 3 * RowHeight + 8;
    return box;
}

}  // namespace

TformMain::TformMain(std::wstring fileArgument, std::string appFolder) : m_fileArgument(std::move(fileArgument))
{
    m_job.appFolder = std::move(appFolder);
    create(nullptr, {L"TformMain", wide(forms::mainCaption()), MainStyle, 0, clientSize(layout::client), false,
                     {layout::position.x, layout::position.y},
                     buildMenu(), 11, captionText()});
    FormCreate();
}

TformMain::~TformMain()
{
    wipeText(m_acceptedPassword);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_folderPicture)})
        if (object != nullptr)
            DeleteObject(object);
    for (HICON icon : {m_bigIcon, m_smallIcon})
        if (icon != nullptr)
            DestroyIcon(icon);
}

void TformMain::FormCreate()
{
    m_options = forms::AppOptions{};
    m_about = std::make_unique<TformAbout>(handle());
    // Drops anywhere on the window reach dropFiles().
    DragAcceptFiles(handle(), TRUE);
    m_sink.clear();
    buildControls();
    makePictures();
    fillPresets();
    forms::loadOptions(m_options, m_store);
}

HMENU TformMain::buildMenu()
{
    const HMENU bar = CreateMenu();
    const HMENU progX = CreatePopupMenu();
    AppendMenuW(progX, MF_STRING, quickStartAct, L"Quick start");
    AppendMenuW(progX, MF_STRING, optionAct, L"Option");
    AppendMenuW(progX, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(progX, MF_STRING, Products1, L"Products");
    AppendMenuW(progX, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(progX, MF_STRING, aboutAct, L"About Me");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(progX), L"ProgX");
    return bar;
}

void TformMain::buildControls()
{
    addHeading(headingPlace(layout::fileHeading), L"File name");
    addHeading(headingPlace(layout::passwordHeading), L"Password");
    addHeading(headingPlace(layout::sizeHeading), L"Split size");

    // Creation order is the tab order.
    addControl(fnEdit, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, layout::fnEdit, WS_EX_CLIENTEDGE);
    addControl(openBtn, L"BUTTON", L"", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, layout::openBtn);
    const HWND password =
        addControl(passEdit, L"EDIT", L"", ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, layout::passEdit, WS_EX_CLIENTEDGE);
    SendMessageW(password, EM_SETLIMITTEXT, format::MaxPasswordLength, 0);
    SendMessageW(password, EM_SETPASSWORDCHAR, L'*', 0);
    addControl(showPassChk, L"BUTTON", L"Show password", BS_AUTOCHECKBOX | WS_TABSTOP, layout::showPassChk);
    addControl(dontSplitChk, L"BUTTON", L"Don't split, crypt only", BS_AUTOCHECKBOX | WS_TABSTOP, layout::dontSplitChk);
    addControl(GroupBox1, L"BUTTON", L"", BS_GROUPBOX, layout::GroupBox1);
    addControl(customChk, L"BUTTON", L"Custom", BS_AUTOCHECKBOX | BS_FLAT | WS_TABSTOP,
               onWindow(layout::customChk));
    addControl(splitSizeEdit, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED, onWindow(layout::splitSizeEdit),
               WS_EX_CLIENTEDGE);
    const HWND units = addControl(unitCombo, L"COMBOBOX", L"",
                                  CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP |
                                      WS_DISABLED,
                                  dropDown(onWindow(layout::unitCombo)));
    for (const char* unit : forms::UnitItems)
        SendMessageW(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(unit).c_str()));
    SendMessageW(units, CB_SETCURSEL, 0, 0);
    addControl(spzList, L"LISTBOX", L"",
               LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
               onWindow(layout::spzList), WS_EX_CLIENTEDGE);
    for (const int box : {showPassChk, dontSplitChk, customChk})
        fitText(control(box), 20);
    // Not the default button: Enter does not press GO.
    addControl(goBtn, L"BUTTON", L"GO", BS_PUSHBUTTON | WS_TABSTOP, layout::goBtn);
    onDpiChanged();
}

void TformMain::makePictures()
{
    if (m_folderPicture != nullptr)
        DeleteObject(m_folderPicture);
    m_folderPicture = openFolderPicture(s(layout::PictureSize), buttonFace());
    SendMessageW(control(openBtn), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_folderPicture));
    for (HICON icon : {m_bigIcon, m_smallIcon})
        if (icon != nullptr)
            DestroyIcon(icon);
    m_bigIcon = applicationIcon(GetSystemMetrics(SM_CXICON));
    m_smallIcon = applicationIcon(GetSystemMetrics(SM_CXSMICON));
    SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessageW(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
}

void TformMain::onDpiChanged()
{
    SendMessageW(control(spzList), LB_SETITEMHEIGHT, 0, s(RowHeight));
    SendMessageW(control(unitCombo), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), s(RowHeight));
    SendMessageW(control(unitCombo), CB_SETITEMHEIGHT, 0, s(RowHeight));
    if (m_folderPicture != nullptr)
        makePictures();
}

void TformMain::fillPresets()
{
    // Row i is preset i: job preparation takes the selected row as the index.
    for (const std::string& row : forms::presetRows(windowsNumberSeparators()))
        SendMessageW(control(spzList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(row).c_str()));
}

void TformMain::show(int showCommand)
{
    ShowWindow(handle(), showCommand);
    UpdateWindow(handle());
    FormShow();
}

void TformMain::FormShow()
{
    // The argument is taken as it is; GO finds out whether it names a file.
    if (!m_fileArgument.empty())
        setWindowText(control(fnEdit), m_fileArgument);
    moveFocus(forms::startFocus(!m_fileArgument.empty()));
}

void TformMain::onClose()
{
    DestroyWindow(handle());
}

void TformMain::onCommand(int id, int code, HWND)
{
    switch (id) {
    case openBtn:
        if (code == BN_CLICKED)
            openBtnClick();
        break;
    case showPassChk:
        if (code == BN_CLICKED)
            showPassChkClick();
        break;
    case dontSplitChk:
        if (code == BN_CLICKED)
            dontSplitChkClick();
        break;
    case customChk:
        if (code == BN_CLICKED)
            customChkClick();
        break;
    case goBtn:
        if (code == BN_CLICKED)
            goBtnClick();
        break;
    case passEdit:
        if (code == EN_CHANGE)
            passwordChanged();
        break;
    case quickStartAct:
        quickstartActExecute();
        break;
    case optionAct:
        optionActExecute();
        break;
    case Products1:
        Products1Click();
        break;
    case aboutAct:
        aboutActExecute();
        break;
    default:
        // IDOK and IDCANCEL from Enter and Esc: the window has no default
        // and no cancel button.
        break;
    }
}

bool TformMain::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_DROPFILES:
        dropFiles(reinterpret_cast<HDROP>(wParam));
        result = 0;
        return true;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemHeight = static_cast<UINT>(s(RowHeight));
        result = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_LISTBOX && item->CtlType != ODT_COMBOBOX)
            return false;
        drawItem(*item);
        result = TRUE;
        return true;
    }
    case WM_DESTROY:
        DragAcceptFiles(handle(), FALSE);
        PostQuitMessage(0);
        result = 0;
        return true;
    default:
        return false;
    }
}

COLORREF TformMain::colourOf(forms::ControlColour colour) const
{
    switch (colour) {
    case forms::ControlColour::Background: return background();
    case forms::ControlColour::Window: return windowColour();
    case forms::ControlColour::InactiveCaptionText: return inactiveCaptionText();
    case forms::ControlColour::ButtonFace: return buttonFace();
    }
    return background();
}

bool TformMain::controlColour(HWND child, COLORREF& colour) const
{
    const forms::SplitControls& split = m_state.controls();
    switch (GetDlgCtrlID(child)) {
    case fnEdit:
    case passEdit:
        colour = inactiveCaptionText();
        return true;
    case customChk:
        colour = colourOf(split.customChk.colour);
        return true;
    case splitSizeEdit:
        colour = colourOf(split.splitSizeEdit.colour);
        return true;
    case unitCombo:
        colour = colourOf(split.unitCombo.colour);
        return true;
    case spzList:
        colour = colourOf(split.spzList.colour);
        return true;
    default:
        // The check boxes and the group take the window's background.
        colour = background();
        return true;
    }
}

// The toolkit's row drawing: the text on one line in the control's colour,
// the selected row in the highlight colours, and the text in the normal
// colour also when the control is disabled.
void TformMain::drawItem(const DRAWITEMSTRUCT& item)
{
    const bool list = item.CtlType == ODT_LISTBOX;
    const forms::SplitControls& split = m_state.controls();
    const COLORREF field = colourOf(list ? split.spzList.colour : split.unitCombo.colour);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : solidBrush(field));
    if (item.itemID != static_cast<UINT>(-1)) {
        const UINT lengthMessage = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
        const UINT textMessage = list ? LB_GETTEXT : CB_GETLBTEXT;
        const LRESULT length = SendMessageW(item.hwndItem, lengthMessage, item.itemID, 0);
        if (length > 0) {
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            SendMessageW(item.hwndItem, textMessage, item.itemID, reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(length));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            RECT area = item.rcItem;
            area.left += s(2);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        }
    }
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0)
        DrawFocusRect(dc, &item.rcItem);
}

void TformMain::applySplitControls()
{
    // A greyed group makes its controls unusable; their own flags stay.
    const forms::SplitControls& split = m_state.controls();
    EnableWindow(control(GroupBox1), split.groupEnabled);
    EnableWindow(control(customChk), split.groupEnabled && split.customChk.enabled);
    EnableWindow(control(spzList), split.groupEnabled && split.spzList.enabled);
    EnableWindow(control(splitSizeEdit), split.groupEnabled && split.splitSizeEdit.enabled);
    EnableWindow(control(unitCombo), split.groupEnabled && split.unitCombo.enabled);
    for (const int id : {customChk, splitSizeEdit, unitCombo, spzList})
        InvalidateRect(control(id), nullptr, TRUE);
}

void TformMain::moveFocus(forms::FocusTarget target)
{
    switch (target) {
    case forms::FocusTarget::Unchanged: break;
    case forms::FocusTarget::FileName: SetFocus(control(fnEdit)); break;
    case forms::FocusTarget::Password: SetFocus(control(passEdit)); break;
    case forms::FocusTarget::SplitSizeEdit: SetFocus(control(splitSizeEdit)); break;
    case forms::FocusTarget::PresetList: SetFocus(control(spzList)); break;
    }
}

void TformMain::customChkClick()
{
    const forms::FocusTarget focus = m_state.customChkClick(isChecked(control(customChk)));
    applySplitControls();
    moveFocus(focus);
}

void TformMain::dontSplitChkClick()
{
    const forms::FocusTarget focus =
        m_state.dontSplitChkClick(isChecked(control(dontSplitChk)), isChecked(control(customChk)));
    applySplitControls();
    moveFocus(focus);
}

void TformMain::showPassChkClick()
{
    const HWND password = control(passEdit);
    SendMessageW(password, EM_SETPASSWORDCHAR, isChecked(control(showPassChk)) ? 0 : L'*', 0);
    InvalidateRect(password, nullptr, TRUE);
}

void TformMain::passwordChanged()
{
    // The header stores the password's bytes (UTF-8), at most
    // format::MaxPasswordLength of them: a
    // text that would not fit is refused as it is typed or pasted.
    const HWND password = control(passEdit);
    std::wstring text = windowText(password);
    if (utf8(text).size() <= format::MaxPasswordLength) {
        wipeText(m_acceptedPassword);
        m_acceptedPassword = std::move(text);
        return;
    }
    wipeText(text);
    setWindowText(password, m_acceptedPassword);
    const int end = static_cast<int>(m_acceptedPassword.size());
    SendMessageW(password, EM_SETSEL, end, end);
    MessageBeep(MB_OK);
}

std::string TformMain::passwordText() const
{
    return utf8(windowText(control(passEdit)));
}

void TformMain::openBtnClick()
{
    // One open dialog for the life of the window: it starts at the file
    // chosen last.
    const std::wstring chosen = chooseFile(handle(), m_lastOpened);
    if (chosen.empty())
        return;
    m_lastOpened = chosen;
    setWindowText(control(fnEdit), chosen);
    SetFocus(control(passEdit));
}

void TformMain::dropFiles(HDROP drop)
{
    // The drop handle is released on every way out.
    struct Release {
        HDROP drop;
        ~Release() { DragFinish(drop); }
    } release{drop};
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0)
        return;
    // The first item's path, whole however long: it names exactly what was
    // dropped.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, 0, path.data(), length + 1);
    path.resize(copied);
    if (path.empty())
        return;
    if (!forms::takesDroppedPath(utf8(path)))
        return;
    setWindowText(control(fnEdit), path);
    SetFocus(control(passEdit));
}

void TformMain::quickstartActExecute()
{
    platform::shellOpen(forms::quickStartPath(m_job.appFolder), handle());
}

void TformMain::Products1Click()
{
    platform::shellOpen(forms::productsPage(m_store), handle());
}

void TformMain::aboutActExecute()
{
    m_about->showModal();
}

}  // namespace farrowdeck::win32app
