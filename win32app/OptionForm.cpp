/*
 * Builds the options window and carries its settings between an OptionFormState and the controls.
 * OptionWindowDialog::show sets the order: construct the form, fill the controls with showState,
 * run it modally, and call readState after OK. The form keeps no copy of the state, so between
 * those two calls the controls themselves hold the user's choices.
 */
#include "win32app/OptionForm.h"

#include "win32app/Messages.h"

namespace farrowdeck::win32app {
namespace {

const wchar_t* entryText(forms::ContextMenuState state)
{
    switch (state) {
    case forms::ContextMenuState::InPlace:
    case forms::ContextMenuState::Absent:
        return L"In Explorer's right-click menu for every file";
    case forms::ContextMenuState::Partly:
        return L"An entry names another Farrowdeck; OK writes it again";
    case forms::ContextMenuState::Unreadable:
        return L"The entry could not be read back";
    case forms::ContextMenuState::NoRegistrar:
        return L"Cannot find Farrowdeck.dll, so the entry cannot be changed";
    }
    // Reached for a value outside the enumeration; the line under the check box is then blank.
    return L"";
}

}  // namespace

TformOption::TformOption(HWND owner)
{
    // A small tool-window title bar with only the close box, and no title.
    // The window is taller than the one check box needs: the system choice
    // and the password's sit below it, each pair of radio buttons a group
    // of its own (WS_GROUP on the first), tabbed through in this order.
    create(owner, {L"TformOption", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME,
                   {225, 222}, true, {}, nullptr, 11, inactiveCaptionText()});
    addHeading({{8, 8}, {16, 10}, {71, 17}, 146}, wide(forms::OptionHeading));
    addControl(CheckBox1, L"BUTTON", wide(forms::OptionCheckCaption), BS_AUTOCHECKBOX | WS_TABSTOP, {16, 40, 201, 17});
    addControl(entryLbl, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, {34, 58, 185, 28});
    addControl(stubSystemLbl, L"STATIC", wide(forms::OptionSystemCaption), SS_LEFT | SS_NOPREFIX, {16, 92, 201, 13});
    // An automatic radio button clears the others of its group when clicked. Without WS_GROUP on
    // the first button of a pair, choosing a system could clear the password choice.
    addControl(stubWindowsRadio, L"BUTTON", L"Windows", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, {34, 108, 70, 17});
    addControl(stubLinuxRadio, L"BUTTON", L"Linux", BS_AUTORADIOBUTTON, {110, 108, 70, 17});
    // The label ends the system's group, so that the arrow keys stay in it.
    addControl(protectionLbl, L"STATIC", wide(forms::OptionProtectionCaption), SS_LEFT | SS_NOPREFIX | WS_GROUP,
               {16, 130, 201, 13});
    addControl(classicRadio, L"BUTTON", wide(forms::OptionClassicCaption),
               BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, {34, 146, 185, 17});
    addControl(strongRadio, L"BUTTON", wide(forms::OptionStrongCaption), BS_AUTORADIOBUTTON, {34, 164, 185, 17});
    // WS_GROUP here also closes the protection pair's group, so the arrow keys do not run on from
    // the radio buttons to OK.
    addControl(BitBtn1, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, {24, 186, 75, 25});
    addControl(cancelBtn, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {126, 186, 75, 25});
    setDefaultButton(BitBtn1);
    setInitialFocus(CheckBox1);
}

void TformOption::showState(const forms::OptionFormState& state)
{
    setChecked(control(CheckBox1), state.contextMenuTicked);
    EnableWindow(control(CheckBox1), state.contextMenuEnabled);
    setWindowText(control(entryLbl), entryText(state.entries));
    // Both buttons of a pair are set from the same value, so exactly one is checked whatever they
    // showed before.
    setChecked(control(stubWindowsRadio), state.system == StubSystem::Windows);
    setChecked(control(stubLinuxRadio), state.system == StubSystem::Linux);
    setChecked(control(classicRadio), !state.strongEncryption);
    setChecked(control(strongRadio), state.strongEncryption);
    // A disabled window cannot take the keyboard focus, so the start moves from the check box, set
    // in the constructor, to the next control that can be used.
    if (!state.contextMenuEnabled)
        setInitialFocus(stubWindowsRadio);
}

// Writes back just the three values the user can change; entries and contextMenuEnabled keep what
// the caller put in.
void TformOption::readState(forms::OptionFormState& state) const
{
    state.contextMenuTicked = isChecked(control(CheckBox1));
    // One button decides for the pair: if Linux is not checked, the answer is Windows.
    state.system = isChecked(control(stubLinuxRadio)) ? StubSystem::Linux : StubSystem::Windows;
    state.strongEncryption = isChecked(control(strongRadio));
}

// Clicks on the check box and radio buttons need no handling here, as their state is collected
// once the window has ended with OK.
void TformOption::onCommand(int id, int, HWND)
{
    if (id == BitBtn1)
        endModal(ResultOk);
    else if (id == cancelBtn)
        endModal(ResultCancel);
}

// On Cancel the caller's state is left untouched, so false means there is nothing to apply.
bool OptionWindowDialog::show(forms::OptionFormState& state)
{
    TformOption form(m_owner);
    form.showState(state);
    if (form.showModal() != ResultOk)
        return false;
    // The controls belong to form, so they must be read before it goes out of scope at the return.
    form.readState(state);
    return true;
}

}  // namespace farrowdeck::win32app
