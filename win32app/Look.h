#pragma once
// The look that the program's windows share, in Win32 terms: the colours,
// the font at the window's DPI, and the section heading (an amber rounded
// badge with a caption over it and a sunken line running to its right).
// Every place and size is given at 96 DPI and scaled by the caller's DPI.

#include <windows.h>

#include <string>

#include "forms/FormGeometry.h"
#include "support/FamilyLook.h"

namespace farrowdeck::win32app {

// The classic desktop values of the two title-bar text colours. Current
// Windows makes both black, which would leave the windows' black text
// unreadable; the windows were drawn for these.
COLORREF captionText();          // the main window's background
COLORREF inactiveCaptionText();  // the other windows, and enabled inputs
COLORREF buttonFace();           // disabled inputs
COLORREF windowColour();         // the preset list before any click
inline constexpr COLORREF HeadingFill = look::HeadingFill;

// One solid brush per colour for the life of the program (a window's
// WM_CTLCOLOR* answers must stay valid after the message).
HBRUSH solidBrush(COLORREF colour);

// `value` at 96 DPI, at `dpi`.
inline int scaled(int value, UINT dpi)
{
    return MulDiv(value, static_cast<int>(dpi), 96);
}

// The DPI of `window` (the system's on systems before per-monitor DPI).
UINT windowDpi(HWND window);
// The frame that `client` (at the window's DPI) needs, for this style.
RECT frameForClient(const RECT& client, DWORD style, DWORD exStyle, bool menu, UINT dpi);

// "MS Sans Serif" at `pixelsAt96` pixels high (11 is 8 point at 96 DPI),
// or the nearest face the system has; `face` picks another family.
HFONT createFont(UINT dpi, int pixelsAt96 = look::FontPixels, const wchar_t* face = look::FontFace, bool bold = false,
                 bool underline = false);

struct HeadingPlace {
    POINT shape;      // the 65 x 17 badge
    POINT label;      // the caption, drawn transparent over the badge
    POINT bevel;      // the sunken line, 2 high
    int bevelWidth;
};

inline HeadingPlace headingPlace(const forms::geometry::Heading& heading)
{
    return {{heading.shape.x, heading.shape.y},
            {heading.label.x, heading.label.y},
            {heading.bevel.x, heading.bevel.y},
            heading.bevelWidth};
}

inline SIZE clientSize(const forms::geometry::Size& size)
{
    return {size.width, size.height};
}

// Paints a heading on `dc` (with the window's font selected) at `dpi`.
void paintHeading(HDC dc, const HeadingPlace& place, const std::wstring& caption, UINT dpi);

// A sunken 2-pixel line (a shadow line over a highlight line).
void paintBevelLine(HDC dc, int left, int top, int width);

}  // namespace farrowdeck::win32app
