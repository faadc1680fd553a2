#pragma once
// The About window: a banner, the author, the website and mail links, and a
// notice bar along the bottom. Made once, hidden when closed and shown
// again as often as asked; its texts are set afresh each time it is shown.
// The texts, the colours and what a click does are forms/AboutTexts.h's.

#include "forms/AboutTexts.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformAbout : public Form {
public:
    enum Control {
        Image1 = 600, Label1, progammerLbl, Label3, emailLbl, noticeLbl, Label5, websiteLbl
    };
    explicit TformAbout(HWND owner);
    ~TformAbout() override;

protected:
    void onShow() override;
    void onCommand(int id, int code, HWND control) override;
    bool controlColour(HWND control, COLORREF& colour) const override;
    COLORREF textColour(HWND control) const override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void onPaint(HDC dc) override;
    void onDpiChanged() override;

private:
    void FormShow();
    void makeFonts();
    void fitLinks();
    void setHovered(HWND link);
    static LRESULT CALLBACK linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR form);

    void click(forms::AboutTarget target);

    HWND m_hovered = nullptr;
    HFONT m_linkFont = nullptr;
    HFONT m_noticeFont = nullptr;
    HBITMAP m_banner = nullptr;
};

}  // namespace farrowdeck::win32app
