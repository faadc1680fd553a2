#include "win32app/Pictures.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

namespace farrowdeck::win32app {
namespace {

// A 32-bit top-down DIB section and a memory DC drawing on it.
struct Canvas {
    Canvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding, so pixels can be walked as one flat array of width *
        // height values.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
        // The DC's original bitmap is kept because ours has to be selected out again before it can
        // be deleted or used elsewhere.
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        // After release the pointer is null and the bitmap is left alone; otherwise a drawing
        // function that leaves early still frees it.
        if (bitmap != nullptr)
            DeleteObject(bitmap);
    }
    // Hands the bitmap over; the canvas no longer frees it.
    HBITMAP release()
    {
        // A bitmap can be selected into one DC at a time, so it leaves this one before the new
        // owner gets it.
        SelectObject(dc, old);
        old = nullptr;
        HBITMAP taken = bitmap;
        bitmap = nullptr;
        return taken;
    }
    // FillRect leaves out the right and bottom edges, so fill(0, y, width, y + 1) paints exactly
    // one row.
    void fill(int left, int top, int right, int bottom, COLORREF colour)
    {
        const RECT area{left, top, right, bottom};
        const HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    }
    void polygon(const POINT* points, int count, COLORREF fillColour, COLORREF line)
    {
        const HBRUSH brush = CreateSolidBrush(fillColour);
        const HPEN pen = CreatePen(PS_SOLID, 1, line);
        const HGDIOBJ oldBrush = SelectObject(dc, brush);
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        Polygon(dc, points, count);
        // The previous brush and pen go back first, because GDI does not delete a pen or brush
        // properly while it is selected.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
    }

    int width, height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* pixels = nullptr;
};

POINT at(double x, double y, double unit)
{
    return {static_cast<LONG>(x * unit + 0.5), static_cast<LONG>(y * unit + 0.5)};
}

}  // namespace

HBITMAP bannerPicture(int width, int height)
{
    Canvas canvas(width, height);
    // A sky from dark to lighter blue.
    for (int y = 0; y < height; ++y) {
        const int r = 22 + (52 - 22) * y / height;
        const int g = 48 + (96 - 48) * y / height;
        const int b = 92 + (170 - 92) * y / height;
        canvas.fill(0, y, width, y + 1, RGB(r, g, b));
    }
    const double unit = height / 49.0;
    // Three cards fanned out: one file, dealt into parts.
    const COLORREF cards[] = {RGB(251, 200, 95), RGB(245, 222, 160), RGB(255, 255, 255)};
    for (int i = 0; i < 3; ++i) {
        const double x = 10 + i * 8;
        const double lean = (i - 1) * 3.0;
        const POINT card[] = {at(x + lean, 8, unit), at(x + 20 + lean, 8, unit), at(x + 20 - lean, 40, unit),
                              at(x - lean, 40, unit)};
        canvas.polygon(card, 4, cards[i], RGB(20, 30, 50));
    }
    // The name beside the cards, and what it does below it, each in the
    // largest size up to the design's that fits its box: the face the
    // system gives for "Arial" may be wider than Arial, and a cut name is
    // worse than a smaller one.
    RECT titleBox{static_cast<LONG>(60 * unit), static_cast<LONG>(6 * unit), width - 2, static_cast<LONG>(28 * unit)};
    RECT subtitleBox{static_cast<LONG>(61 * unit), static_cast<LONG>(28 * unit), width - 2,
                     static_cast<LONG>(42 * unit)};
    const auto fitting = [&canvas](const wchar_t* text, const RECT& box, int pixels, int weight) {
        for (;; --pixels) {
            HFONT font = CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
            const HGDIOBJ before = SelectObject(canvas.dc, font);
            SIZE size{};
            GetTextExtentPoint32W(canvas.dc, text, static_cast<int>(wcslen(text)), &size);
            SelectObject(canvas.dc, before);
            if (size.cx <= box.right - box.left || pixels <= 6)
                return font;
            DeleteObject(font);
        }
    };
    HFONT title = fitting(L"Farrowdeck", titleBox, static_cast<int>(17 * unit), FW_BOLD);
    HFONT subtitle = fitting(L"pack \u00b7 split \u00b7 rebuild", subtitleBox, static_cast<int>(10 * unit), FW_NORMAL);
    SetBkMode(canvas.dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(canvas.dc, title);
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    DrawTextW(canvas.dc, L"Farrowdeck", -1, &titleBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(canvas.dc, subtitle);
    SetTextColor(canvas.dc, RGB(251, 200, 95));
    DrawTextW(canvas.dc, L"pack \u00b7 split \u00b7 rebuild", -1, &subtitleBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(canvas.dc, old);
    DeleteObject(title);
    DeleteObject(subtitle);
    GdiFlush();
    return canvas.release();
}

HBITMAP openFolderPicture(int size, COLORREF background)
{
    Canvas canvas(size, size);
    canvas.fill(0, 0, size, size, background);
    const double unit = size / 16.0;
    const COLORREF outline = RGB(128, 96, 0);
    // The folder's back with its tab, then the open front tilted forward.
    const POINT back[] = {at(1, 3, unit),  at(6, 3, unit),  at(7, 4, unit),
                          at(12, 4, unit), at(12, 13, unit), at(1, 13, unit)};
    canvas.polygon(back, 6, RGB(230, 190, 40), outline);
    // Shares the corners (1, 13) and (12, 13) with the back and is drawn after it, so it covers
    // the lower part.
    const POINT front[] = {at(1, 13, unit), at(4, 7, unit), at(15, 7, unit), at(12, 13, unit)};
    canvas.polygon(front, 4, RGB(255, 224, 80), outline);
    GdiFlush();
    return canvas.release();
}

HICON applicationIcon(int size)
{
    // The icon file rendered at build time holds every size the shell asks
    // for; Windows picks the nearest and scales it when none is exact.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ApplicationIconResource),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace farrowdeck::win32app
