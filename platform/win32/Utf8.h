#pragma once
// UTF-8 inside the program, UTF-16 at the system's edge.

#include <string>
#include <string_view>

namespace farrowdeck::win {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace farrowdeck::win
