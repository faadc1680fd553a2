#pragma once
// The About window: a banner, the author, the website and mail links, and a
// notice bar along the bottom. Made once, hidden when closed and shown
// again as often as asked; its texts are set afresh each time it is shown.

#include <functional>
#include <string>

#include "win32app/Form.h"

namespace farrowdeck::win32app {

struct AboutContent {
    std::string author;
    std::string website;  // an address the shell can open
    std::string email;    // without "mailto:"
    std::string notice;
};

class TformAbout : public Form {
public:
    enum Control {
        Image1 = 600, Label1, progammerLbl, Label3, emailLbl, noticeLbl, Label5, websiteLbl
    };
    // `content` gives the texts each time the window is shown.
    TformAbout(HWND owner, std::function<AboutContent()> content);
    ~TformAbout() override;

    // The link under the pointer, for its colour; nullptr when none.
    HWND hoveredLink() const { return m_hovered; }

protected:
    void onShow() override;
    void onCommand(int id, int code, HWND control) override;
    bool controlColour(HWND control, COLORREF& colour) const override;
    COLORREF textColour(HWND control) const override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void onDpiChanged() override;

private:
    void FormShow();
    void makeFonts();
    void setHovered(HWND link);
    static LRESULT CALLBACK linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR form);

    std::function<AboutContent()> m_content;
    HWND m_hovered = nullptr;
    HFONT m_linkFont = nullptr;
    HFONT m_noticeFont = nullptr;
    HBITMAP m_banner = nullptr;
};

}  // namespace farrowdeck::win32app
