#pragma once
// Splitting paths into folder, file name, base name and extension.
//
// Windows paths split at "\", "/" and ":"; ours at "/". The extension is the file
// name's tail from its last dot, the dot included; dots in folder names play
// no part.

#include <string>
#include <string_view>

#include "support/PathSplit.h"

namespace farrowdeck {

enum class PathStyle { Posix, Windows };

// The style of the platform we run on.
inline constexpr PathStyle NativePathStyle = paths::NativeIsWindows ? PathStyle::Windows : PathStyle::Posix;

// The folder separator that joins paths in this style.
char pathSeparator(PathStyle style);
// The separator to put after `folder`: on Windows the one the folder
// already uses ("C:/x" or "C:\x"), else the style's own.
char separatorAfter(std::string_view folder, PathStyle style = NativePathStyle);

// Everything up to and including the last separator; empty without one.
std::string folderPart(std::string_view path, PathStyle style = NativePathStyle);
// Everything after the last separator.
std::string fileNamePart(std::string_view path, PathStyle style = NativePathStyle);
// The file name's tail from its last dot, or empty.
std::string extensionPart(std::string_view path, PathStyle style = NativePathStyle);
// The file name without its extension.
std::string baseNamePart(std::string_view path, PathStyle style = NativePathStyle);
// The path with everything from the file name's last dot on removed.
std::string stemPart(std::string_view path, PathStyle style = NativePathStyle);

// Cuts `path` to its last folders behind a leading ".." and a separator so
// that it fits `limit` characters; the marker does not count toward the
// limit, and a file name is never cut.
std::string ShortenPath(std::string_view path, int limit, PathStyle style = NativePathStyle);

}  // namespace farrowdeck
