#include "support/Xor.h"

#include <functional>

#include "support/XorCore.h"

namespace farrowdeck {
namespace {

const std::uint8_t* keyBytes(std::string_view key)
{
    return reinterpret_cast<const std::uint8_t*>(key.data());
}

// A key that lies within the data would change under the XOR before all of
// it is read (keys too long for the core's stack pattern are read as the
// data is written), so such a key is copied first.
void xorInPlace(std::uint8_t* data, std::size_t n, std::string_view key)
{
    const std::less<const void*> before;
    const bool overlaps = n != 0 && !key.empty() && before(key.data(), data + n) &&
                          before(data, key.data() + key.size());
    if (overlaps) {
        const std::string copy(key);
        xorcore::xorWithKey(data, n, keyBytes(copy), copy.size());
        return;
    }
    xorcore::xorWithKey(data, n, keyBytes(key), key.size());
}

}  // namespace

void XorBuffer(void* buffer, std::int32_t count, std::string_view key)
{
    if (count <= 0)
        return;
    xorInPlace(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count), key);
}

void XorString(std::string& text, std::string_view key)
{
    xorInPlace(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), key);
}

std::string XorStringCopy(std::string_view source, std::string_view key)
{
    std::string result(source);
    XorString(result, key);
    return result;
}

}  // namespace farrowdeck
