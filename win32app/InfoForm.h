#pragma once
// The summary before a run: the file's size, the stub's, the split size
// and the number of files (or "Do not split, crypt only"), the checksum
// file, the system the set runs on and what the password does, as
// forms::summaryLines gives them;
// OK (Enter) or Cancel (Esc, the close box). Made for one use.

#include <string>

#include "forms/SummaryLines.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformInfo : public Form {
public:
    enum Control {
        Label4 = 400, fzLbl, Label6, stubSzLbl, splitLbl, splitSzLbl, fileNumLbl, checksumLbl, systemLbl,
        protectionLbl, protectionNoteLbl,
        BitBtn1 = IDOK, cancelBtn = IDCANCEL
    };
    explicit TformInfo(HWND owner);

    // Lays out forms::summaryLines: each known item in its row, anything
    // else below them.
    void show(const forms::SummaryLines& summary);

protected:
    void onCommand(int id, int code, HWND control) override;
    // Text widths do not scale with the DPI: measured again.
    void onDpiChanged() override { fitRows(); }

private:
    void fitRows();
    // Puts a caption and its value (0: none) in their row: the caption as
    // wide as its text, the value beside it, an empty label hidden.
    void placeRow(int caption, int value, forms::geometry::Point captionPlace, forms::geometry::Point valuePlace);
};

}  // namespace farrowdeck::win32app
