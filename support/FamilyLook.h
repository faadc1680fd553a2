#pragma once
// The facts of the family look that every window of ours draws by: the
// desktop program's (win32app/Look) and the Windows stub's, which has no
// C++ library and so cannot share Look's code, only these values. Colours
// are 0x00BBGGRR, as Win32's COLORREF holds them.

namespace farrowdeck::look {

inline constexpr unsigned long HeadingFill = 0x5FC8FB;        // the amber badge: 251, 200, 95
inline constexpr unsigned long DialogBackground = 0xF8E4D8;   // the windows but the main one: 216, 228, 248
inline constexpr unsigned long MainBackground = 0xFFFFFF;
inline constexpr int HeadingWidth = 65;   // the badge at 96 DPI; a longer caption widens it
inline constexpr int HeadingHeight = 17;
inline constexpr int FontPixels = 11;     // 8 point at 96 DPI
inline constexpr wchar_t FontFace[] = L"MS Sans Serif";

}  // namespace farrowdeck::look
