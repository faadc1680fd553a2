#pragma once
// Byte strings as the crypto tests write them: hex text and plain text.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace farrowdeck::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes hex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline Bytes text(const char* value)
{
    return Bytes(value, value + std::strlen(value));
}

}  // namespace farrowdeck::test
