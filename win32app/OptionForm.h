#pragma once
// The options window: "Add shortcut to context menu" with a line on what is
// in place, the system the sets' self-extractor runs on, what the password
// does (classic scrambling or strong encryption), and OK (Enter) and Cancel
// (Esc, the close box). Made for one use; forms::optionActExecute
// decides what it shows and what OK does.

#include "forms/OptionAction.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformOption : public Form {
public:
    enum Control {
        CheckBox1 = 300, entryLbl, stubSystemLbl, stubWindowsRadio, stubLinuxRadio, protectionLbl, classicRadio,
        strongRadio, classicNoteLbl,
        BitBtn1 = IDOK, cancelBtn = IDCANCEL
    };
    explicit TformOption(HWND owner);

    void showState(const forms::OptionFormState& state);
    // The controls as the user left them.
    void readState(forms::OptionFormState& state) const;

protected:
    void onCommand(int id, int code, HWND control) override;
};

// The options window as forms::optionActExecute shows it.
class OptionWindowDialog final : public forms::OptionDialog {
public:
    explicit OptionWindowDialog(HWND owner) : m_owner(owner) {}
    bool show(forms::OptionFormState& state) override;

private:
    HWND m_owner;
};

}  // namespace farrowdeck::win32app
