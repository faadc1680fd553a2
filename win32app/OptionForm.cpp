#include "win32app/OptionForm.h"

namespace farrowdeck::win32app {

TformOption::TformOption(HWND owner)
{
    create(owner, {L"TformOption", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                   WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME, {225, 124}, true, {}, nullptr, 11,
                   inactiveCaptionText()});
    addHeading({{8, 8}, {16, 10}, {71, 17}, 146}, L"Option");
    addControl(CheckBox1, L"BUTTON", L"Add shortcut to context menu", BS_AUTOCHECKBOX | WS_TABSTOP, {16, 40, 169, 17});
    addControl(BitBtn1, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, {24, 88, 75, 25});
    addControl(cancelBtn, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {126, 88, 75, 25});
    setDefaultButton(BitBtn1);
    setInitialFocus(CheckBox1);
}

void TformOption::onCommand(int id, int, HWND)
{
    if (id == BitBtn1)
        endModal(ResultOk);
    else if (id == cancelBtn)
        endModal(ResultCancel);
}

}  // namespace farrowdeck::win32app
