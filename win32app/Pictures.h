#pragma once
// The program's pictures, drawn with GDI at the size the window's DPI asks
// for: the About banner and the open button's folder; and the window icon
// from the program's resources.

#include <windows.h>

namespace farrowdeck::win32app {

// The About banner (169 x 49 at 96 DPI): a deck of cards and the name.
HBITMAP bannerPicture(int width, int height);

// The open button's yellow open folder, `size` pixels square, on `background`.
HBITMAP openFolderPicture(int size, COLORREF background);

// The program's icon group in its resources (Farrowdeck.rc.in): the one
// picture of every Farrowdeck icon, rendered from app/Pictures.cpp.
constexpr int ApplicationIconResource = 1;

// The program's icon (an amber sheet with a dashed cut), `size` pixels
// square; the caller destroys it. Null in a build without the icon.
HICON applicationIcon(int size);

}  // namespace farrowdeck::win32app
