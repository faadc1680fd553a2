#pragma once
// A top-level window of the program, and what every one of them shares:
// its window class (named after the window, "TformMain" ...), its child
// controls placed at 96 DPI and placed again when the DPI changes, its
// headings, the colours it gives its controls, and a modal showing with a
// modal result. Keyboard navigation is the dialog manager's
// (IsDialogMessage): Tab and Shift+Tab in creation order, Enter on the
// default button, Esc as the IDCANCEL command.
//
// No exception leaves the window procedure: a handler's failure is shown in
// the program's error box (Messages.h) and the window goes on.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win32app/Look.h"

namespace farrowdeck::win32app {

// Dialog results, as the windows report them.
inline constexpr int ResultNone = 0;
inline constexpr int ResultOk = IDOK;          // 1
inline constexpr int ResultCancel = IDCANCEL;  // 2

// A control's place, at 96 DPI: forms/FormGeometry.h gives every one.
using Place = forms::geometry::Rect;

class Form {
public:
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND handle() const { return m_window; }
    UINT dpi() const { return m_dpi; }
    HFONT font() const { return m_font; }

    // Shows the window and runs its own message loop, with its owner (and
    // so the main window) disabled, until endModal(). Hides the window
    // again (it is not destroyed) and returns the result.
    int showModal();
    void endModal(int result) { m_modalResult = result == ResultNone ? ResultCancel : result; }

    // The control with this id.
    HWND control(int id) const { return GetDlgItem(m_window, id); }

protected:
    struct Style {
        const wchar_t* className;  // registered once per class
        std::wstring caption;
        DWORD style;
        DWORD exStyle;
        SIZE client;            // at 96 DPI
        bool centred = true;    // else at `position`
        POINT position{};       // screen position, in pixels
        HMENU menu = nullptr;
        int fontPixels = 11;    // the window font's height at 96 DPI
        COLORREF background = RGB(255, 255, 255);
    };

    Form() = default;
    void create(HWND owner, const Style& style);

    // A child control at `place` (96 DPI). Tab order is creation order.
    HWND addControl(int id, const wchar_t* className, const std::wstring& text, DWORD style, Place place,
                    DWORD exStyle = 0);
    // Moves a control (place at 96 DPI), e.g. when its text asks for more.
    void placeControl(HWND control, Place place);
    void addHeading(const HeadingPlace& place, std::wstring caption);
    // The windows were laid out for a narrower font than the ones systems
    // have now: a control that would clip its text grows to the right, in
    // place. `extra` is what it needs beside the text (a check box's box),
    // at 96 DPI.
    void fitText(HWND control, int extra);
    // The width of a control's text in its own font, at 96 DPI, rounded up
    // so that scaling it back never loses the last pixel column.
    int textWidth(HWND control) const;
    // The height a control's text needs wrapped at its width, at 96 DPI.
    int wrappedTextHeight(HWND control) const;
    // Gives the window a new client size (at 96 DPI), centred again if it
    // was.
    void resizeClient(SIZE client);

    // The button that Enter presses; 0 for none.
    void setDefaultButton(int id) { m_defaultButton = id; }
    // The control that has the focus when showModal() shows the window.
    void setInitialFocus(int id) { m_initialFocus = id; }

    // Handlers; each runs inside the window procedure's guard.
    virtual void onCommand(int id, int code, HWND control);
    virtual void onPaint(HDC dc);
    // The close box and Alt+F4: Cancel, as for every modal window.
    virtual void onClose() { endModal(ResultCancel); }
    virtual void onShow() {}
    virtual void onDpiChanged() {}
    // A child control's background colour; false: the window's own.
    virtual bool controlColour(HWND control, COLORREF& colour) const;
    // A child's text colour (the window text colour unless told).
    virtual COLORREF textColour(HWND control) const;
    // Anything else; return true when handled (with `result`).
    virtual bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    COLORREF background() const { return m_background; }
    int s(int value) const { return scaled(value, m_dpi); }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void applyLayout();
    void centre();

    struct Child {
        HWND window;
        Place place;
    };

    HWND m_window = nullptr;
    UINT m_dpi = 96;
    HFONT m_font = nullptr;
    int m_fontPixels = 11;
    SIZE m_client{};
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    bool m_hasMenu = false;
    bool m_centred = true;
    COLORREF m_background = RGB(255, 255, 255);
    int m_defaultButton = 0;
    int m_initialFocus = 0;
    int m_modalResult = ResultNone;
    bool m_shownOnce = false;
    HWND m_lastFocus = nullptr;
    std::vector<Child> m_children;
    std::vector<std::pair<HeadingPlace, std::wstring>> m_headings;
};

// Takes one message through the dialog manager of the program window it is
// for, or translates and dispatches it. Every loop of the program uses it.
void dispatchMessage(MSG& message);

// Processes every pending message, as the run does between blocks so that
// its window stays live. A WM_QUIT is left for the main loop.
void pumpMessages();

// The text of a window or control, and setting it.
std::wstring windowText(HWND window);
void setWindowText(HWND window, const std::wstring& text);
bool isChecked(HWND button);
void setChecked(HWND button, bool checked);

}  // namespace farrowdeck::win32app
