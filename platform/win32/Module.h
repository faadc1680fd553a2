#pragma once
// The file a piece of running code was loaded from: a library (such as the
// Explorer entry's DLL) learns its own folder this way. Windows only.

#include <string>

namespace farrowdeck::platform {

// The full path, in its long form, of the program or library that holds
// `address`; empty when the system cannot tell.
std::string moduleFilePath(const void* address);

}  // namespace farrowdeck::platform
