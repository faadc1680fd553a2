#include "win32app/OptionForm.h"

#include "win32app/Messages.h"

#include <algorithm>
#include <utility>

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

namespace layout = forms::geometry::optionForm;

}  // namespace

TformOption::TformOption(HWND owner)
{
    // A small tool-window title bar with only the close box, and no title.
    // The window is taller than the one check box needs: the system choice
    // and the password's sit below it, each pair of radio buttons a group
    // of its own (WS_GROUP on the first), tabbed through in this order.
    create(owner, {L"TformOption", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME,
                   clientSize(layout::client), true, {}, nullptr, 11, inactiveCaptionText()});
    addHeading(headingPlace(layout::heading), wide(forms::OptionHeading));
    addControl(CheckBox1, L"BUTTON", wide(forms::OptionCheckCaption), BS_AUTOCHECKBOX | WS_TABSTOP, layout::CheckBox1);
    addControl(entryLbl, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, layout::entryLbl);
    addControl(stubSystemLbl, L"STATIC", wide(forms::OptionSystemCaption), SS_LEFT | SS_NOPREFIX, layout::stubSystemLbl);
    addControl(stubWindowsRadio, L"BUTTON", L"Windows", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
               layout::stubWindowsRadio);
    addControl(stubLinuxRadio, L"BUTTON", L"Linux", BS_AUTORADIOBUTTON, layout::stubLinuxRadio);
    // The label ends the system's group, so that the arrow keys stay in it.
    addControl(protectionLbl, L"STATIC", wide(forms::OptionProtectionCaption), SS_LEFT | SS_NOPREFIX | WS_GROUP,
               layout::protectionLbl);
    addControl(classicRadio, L"BUTTON", wide(forms::OptionClassicCaption),
               BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, layout::classicRadio);
    addControl(strongRadio, L"BUTTON", wide(forms::OptionStrongCaption), BS_AUTORADIOBUTTON, layout::strongRadio);
    addControl(classicNoteLbl, L"STATIC", wide(forms::OptionClassicNote), SS_LEFT | SS_NOPREFIX | WS_GROUP,
               layout::classicNoteLbl);
    addControl(BitBtn1, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, layout::BitBtn1);
    addControl(cancelBtn, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, layout::cancelBtn);
    // A caption wider than the design's room: the control grows to show it.
    for (const int box : {CheckBox1, stubWindowsRadio, stubLinuxRadio})
        fitText(control(box), 20);
    // A font that needs more rows for the note than the design's: the
    // window grows by them, the buttons move down.
    const int noteGrowth = std::max(0, wrappedTextHeight(control(classicNoteLbl)) - layout::classicNoteLbl.height);
    if (noteGrowth > 0) {
        Place note = layout::classicNoteLbl;
        note.height += noteGrowth;
        placeControl(control(classicNoteLbl), note);
        for (const auto& [id, place] : {std::pair{int{BitBtn1}, layout::BitBtn1}, std::pair{int{cancelBtn}, layout::cancelBtn}}) {
            Place moved = place;
            moved.top += noteGrowth;
            placeControl(control(id), moved);
        }
        resizeClient({layout::client.width, layout::client.height + noteGrowth});
    }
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
