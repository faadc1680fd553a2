#pragma once
// Where every control of the windows sits, in the units the windows were
// designed in (pixels at 96 dots per inch, relative to the client area or,
// inside a group box, to the box). Both faces place their controls from
// these; a face that scales (Win32 at another DPI) scales them itself.

namespace farrowdeck::forms::geometry {

struct Point {
    int x, y;
};

struct Size {
    int width, height;
};

struct Rect {
    int left, top, width, height;
};

// A section heading: the badge (65 x 17, wider when the caption needs it),
// its caption drawn over it, and the sunken line (2 high) that runs to its
// right.
struct Heading {
    Point shape;
    Point label;
    Point bevel;
    int bevelWidth;
};

// The badge every heading draws its caption on.
inline constexpr Size HeadingShape{65, 17};

namespace mainForm {

inline constexpr Size client{394, 472};
// Where the window first appears on the screen.
inline constexpr Point position{293, 115};

inline constexpr Heading fileHeading{{8, 8}, {16, 10}, {56, 17}, 331};
inline constexpr Heading passwordHeading{{8, 64}, {16, 66}, {56, 73}, 331};
inline constexpr Heading sizeHeading{{8, 144}, {16, 146}, {56, 153}, 331};

inline constexpr Rect fnEdit{16, 32, 337, 21};
inline constexpr Rect openBtn{354, 32, 23, 23};
inline constexpr Rect passEdit{16, 88, 201, 21};
inline constexpr Rect showPassChk{16, 112, 193, 17};
inline constexpr Rect dontSplitChk{16, 168, 193, 17};
inline constexpr Rect GroupBox1{8, 192, 377, 185};
// Inside GroupBox1.
inline constexpr Rect customChk{16, 128, 57, 17};
inline constexpr Rect splitSizeEdit{16, 148, 105, 21};
inline constexpr Rect unitCombo{128, 147, 41, 22};
inline constexpr Rect spzList{16, 25, 345, 97};
// On the window again.
inline constexpr Rect goBtn{160, 400, 75, 25};

// The list's and the unit box's rows.
inline constexpr int RowHeight = 16;
// The folder picture on openBtn.
inline constexpr int PictureSize = 16;

// A control of GroupBox1 placed on the window itself.
constexpr Rect onWindow(const Rect& inGroup)
{
    return {GroupBox1.left + inGroup.left, GroupBox1.top + inGroup.top, inGroup.width, inGroup.height};
}

}  // namespace mainForm

namespace progressForm {

inline constexpr Size client{242, 132};
inline constexpr Heading heading{{8, 8}, {16, 10}, {71, 17}, 162};
inline constexpr Rect cancelBtn{88, 96, 75, 25};
// The label sizes itself to its text; a face that cannot gives it the room
// up to the progress bar's right end.
inline constexpr Rect operationLbl{12, 38, 226, 13};
inline constexpr Rect ProgressBar1{8, 57, 226, 17};

}  // namespace progressForm

namespace infoForm {

inline constexpr Size client{288, 189};
inline constexpr Heading heading{{8, 8}, {16, 10}, {55, 17}, 226};
// The labels size to their text: each reaches to the right edge, less this
// margin, so that a long figure shows whole.
inline constexpr int RightMargin = 8;
inline constexpr int LabelHeight = 13;
inline constexpr Point Label4{16, 32};
inline constexpr Point fzLbl{75, 32};
inline constexpr Point Label6{16, 49};
inline constexpr Point stubSzLbl{75, 49};
inline constexpr Point splitLbl{16, 65};
inline constexpr Point splitSzLbl{75, 65};
inline constexpr Point fileNumLbl{16, 81};
inline constexpr Point checksumLbl{16, 96};
// Below the original rows; the window grew by them.
inline constexpr Point systemLbl{16, 111};
inline constexpr Point protectionLbl{16, 126};
// The protection's value (classic: the password is readable), under it.
inline constexpr Point protectionNoteLbl{28, 141};
inline constexpr Rect BitBtn1{56, 159, 75, 25};
inline constexpr Rect cancelBtn{160, 159, 75, 25};
// Between a caption and its value when the caption needs more room than
// the design gave it.
inline constexpr int CaptionGap = 4;

// A label at `place`, reaching to the right edge.
constexpr Rect label(const Point& place)
{
    return {place.x, place.y, client.width - RightMargin - place.x, LabelHeight};
}

}  // namespace infoForm

namespace optionForm {

inline constexpr Size client{225, 298};
inline constexpr Heading heading{{8, 8}, {16, 10}, {71, 17}, 146};
// The check box and the radio buttons grow to the right when their caption
// needs more room than this.
inline constexpr Rect CheckBox1{16, 40, 169, 17};
inline constexpr Rect entryLbl{34, 58, 185, 28};
inline constexpr Rect stubSystemLbl{16, 92, 201, 13};
inline constexpr Rect stubWindowsRadio{34, 108, 70, 17};
// Moves right when stubWindowsRadio grew into it (8 pixels apart).
inline constexpr Rect stubLinuxRadio{110, 108, 60, 17};
inline constexpr Rect protectionLbl{16, 130, 201, 13};
inline constexpr Rect classicRadio{34, 146, 185, 17};
inline constexpr Rect strongRadio{34, 164, 185, 17};
// What the classic choice means for the password, wrapped over up to five
// rows; a face whose font needs more rows moves the buttons down and grows
// the window by what it needs beyond this.
inline constexpr Rect classicNoteLbl{16, 186, 201, 70};
inline constexpr Rect BitBtn1{24, 262, 75, 25};
inline constexpr Rect cancelBtn{126, 262, 75, 25};

}  // namespace optionForm

namespace aboutForm {

inline constexpr Size client{202, 237};
inline constexpr Rect Image1{16, 8, 169, 49};
// The labels size to their text; a face that cannot gives them this room.
inline constexpr Rect Label1{8, 65, 180, 13};
inline constexpr Rect progammerLbl{24, 80, 170, 13};
inline constexpr Rect Label5{8, 96, 180, 13};
inline constexpr Rect websiteLbl{24, 112, 170, 13};
inline constexpr Rect Label3{8, 128, 180, 13};
inline constexpr Rect emailLbl{24, 144, 170, 13};
inline constexpr Rect Bevel1{16, 168, 161, 2};
// Along the bottom edge, the window's full width.
inline constexpr int noticeHeight = 17;
inline constexpr Rect noticeBar{0, client.height - noticeHeight, client.width, noticeHeight};

}  // namespace aboutForm

}  // namespace farrowdeck::forms::geometry
