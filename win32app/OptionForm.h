#pragma once
// The options window: one check box, "Add shortcut to context menu", and
// OK (Enter) and Cancel (Esc, the close box). Made for one use.

#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformOption : public Form {
public:
    enum Control { CheckBox1 = 300, BitBtn1 = IDOK, cancelBtn = IDCANCEL };
    explicit TformOption(HWND owner);

    bool contextMenuTicked() const { return isChecked(control(CheckBox1)); }
    void setContextMenuTicked(bool ticked) { setChecked(control(CheckBox1), ticked); }

protected:
    void onCommand(int id, int code, HWND control) override;
};

}  // namespace farrowdeck::win32app
