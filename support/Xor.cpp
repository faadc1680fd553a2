#include "support/Xor.h"

#include "support/XorCore.h"

namespace farrowdeck {
namespace {

const std::uint8_t* keyBytes(std::string_view key)
{
    return reinterpret_cast<const std::uint8_t*>(key.data());
}

}  // namespace

void XorBuffer(void* buffer, std::int32_t count, std::string_view key)
{
    if (count <= 0)
        return;
    xorcore::xorWithKey(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count),
                       keyBytes(key), key.size());
}

void XorString(std::string& text, std::string_view key)
{
    xorcore::xorWithKey(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), keyBytes(key),
                       key.size());
}

std::string XorStringCopy(std::string_view source, std::string_view key)
{
    std::string result(source);
    XorString(result, key);
    return result;
}

}  // namespace farrowdeck
