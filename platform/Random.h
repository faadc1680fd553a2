#pragma once
// Random bytes from the system's generator, for salts. Only the packer
// needs them.

#include <cstddef>

namespace farrowdeck::platform {

// Fills `length` bytes; false when the system's generator cannot be read.
bool randomBytes(void* bytes, std::size_t length);

}  // namespace farrowdeck::platform
