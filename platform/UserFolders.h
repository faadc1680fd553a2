#pragma once
// The current user's own folders.

#include <string>

namespace farrowdeck::platform {

// The user's home folder: HOME when it is set, else the account's own
// (empty when neither is known).
std::string homeFolder();

}  // namespace farrowdeck::platform
