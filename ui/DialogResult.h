#pragma once
// The codes with which the program's dialogs close.

namespace farrowdeck::DialogResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace farrowdeck::DialogResult
