#pragma once
// File tests and measurement used by job preparation. Neither raises.

#include <cstdint>
#include <string>

namespace farrowdeck {

// True when `path` names an existing directory entry that is not a folder.
bool FileExistsNotDir(const std::string& path);

// The file's length in bytes; -1 when it cannot be opened for reading or is
// no regular file (a folder, a FIFO, a device).
std::int64_t GetFileSize64(const std::string& path);

}  // namespace farrowdeck
