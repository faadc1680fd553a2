#include "win32app/Look.h"

#include <algorithm>
#include <map>

namespace farrowdeck::win32app {
namespace {

// Per-monitor DPI arrived in steps (8.1, then 10 1607); the program runs
// from 7 on, so the newer calls are looked up, not linked.
template <typename Function>
Function user32Function(const char* name)
{
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

COLORREF captionText()
{
    return look::MainBackground;
}

COLORREF inactiveCaptionText()
{
    return look::DialogBackground;
}

COLORREF buttonFace()
{
    return GetSysColor(COLOR_BTNFACE);
}

COLORREF windowColour()
{
    return GetSysColor(COLOR_WINDOW);
}

HBRUSH solidBrush(COLORREF colour)
{
    static std::map<COLORREF, HBRUSH> brushes;
    HBRUSH& brush = brushes[colour];
    if (brush == nullptr)
        brush = CreateSolidBrush(colour);
    return brush;
}

UINT windowDpi(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0)
            return dpi;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

RECT frameForClient(const RECT& client, DWORD style, DWORD exStyle, bool menu, UINT dpi)
{
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = user32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame = client;
    if (adjustForDpi != nullptr)
        adjustForDpi(&frame, style, menu ? TRUE : FALSE, exStyle, dpi);
    else
        AdjustWindowRectEx(&frame, style, menu ? TRUE : FALSE, exStyle);
    return frame;
}

HFONT createFont(UINT dpi, int pixelsAt96, const wchar_t* face, bool bold, bool underline)
{
    LOGFONTW font{};
    font.lfHeight = -scaled(pixelsAt96, dpi);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void paintBevelLine(HDC dc, int left, int top, int width)
{
    RECT shadow{left, top, left + width, top + 1};
    FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT highlight{left, top + 1, left + width, top + 2};
    FillRect(dc, &highlight, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
}

void paintHeading(HDC dc, const HeadingPlace& place, const std::wstring& caption, UINT dpi)
{
    const auto s = [dpi](int value) { return scaled(value, dpi); };
    // The line first: the badge covers its start.
    paintBevelLine(dc, s(place.bevel.x), s(place.bevel.y), s(place.bevelWidth));

    // A caption wider than the badge widens it, so it never spills out.
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    const int badgeWidth = std::max<int>(s(65), s(place.label.x - place.shape.x) * 2 + static_cast<int>(text.cx));
    const HPEN outline = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    const HGDIOBJ oldPen = SelectObject(dc, outline);
    const HGDIOBJ oldBrush = SelectObject(dc, solidBrush(HeadingFill));
    const int corner = s(17) / 2;
    RoundRect(dc, s(place.shape.x), s(place.shape.y), s(place.shape.x) + badgeWidth,
              s(place.shape.y) + s(17), corner, corner);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(outline);

    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, s(place.label.x), s(place.label.y), caption.c_str(), static_cast<int>(caption.size()));
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

}  // namespace farrowdeck::win32app
