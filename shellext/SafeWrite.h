#pragma once
// Writes one entry file: complete under a temporary name beside it, then
// renamed over `path`, so a file manager never reads half an entry and a
// failure leaves the old file as it was.

#include <string>

namespace farrowdeck::shellext {

// False with a message naming the file and the system's reason.
bool writeEntryFile(const std::string& path, const std::string& text, unsigned mode, std::string& problem);

}  // namespace farrowdeck::shellext
