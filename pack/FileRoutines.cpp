#include "pack/FileRoutines.h"

#include "platform/File.h"

namespace farrowdeck {

bool FileExistsNotDir(const std::string& path)
{
    if (path.empty())
        return false;
    const platform::PathInfo info = platform::pathInfo(path);
    return info.exists && !info.isDirectory;
}

std::int64_t GetFileSize64(const std::string& path)
{
    std::error_code error;
    // Only a regular file has a length to pack; a FIFO or a device would
    // block the open or never end.
    const platform::File file = platform::File::openRegularRead(path, error);
    if (!file.isOpen())
        return -1;
    const std::int64_t size = file.size(error);
    return size < 0 ? -1 : size;
}

}  // namespace farrowdeck
