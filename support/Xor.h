#pragma once
// Keyed XOR: data byte i is XORed with key byte (i mod key length), starting
// at the key's first byte on every call. Applying a routine twice with the
// same key gives the data back. An empty key leaves the data unchanged. The
// key is read as it is at the call, even when it is a view into the data.

#include <cstdint>
#include <string>
#include <string_view>

namespace farrowdeck {

// XORs the first `count` bytes of `buffer` in place; a count of 0 or less
// changes nothing. The caller keeps `count` within the buffer.
void XorBuffer(void* buffer, std::int32_t count, std::string_view key);

// XORs every byte of `text` in place; the length stays the same.
void XorString(std::string& text, std::string_view key);

// Returns a scrambled copy of `source`, which is left unchanged.
std::string XorStringCopy(std::string_view source, std::string_view key);

}  // namespace farrowdeck
