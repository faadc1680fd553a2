/*
 * Cuts paths by offset: the style picks a set of separators, and the shared scans walk back from
 * the path's end to where the file name or the extension starts. The pieces are copies taken at
 * those offsets, so folder plus file name, or stem plus extension, give the path back unchanged.
 * ShortenPath starts from the same split and gathers folders from the end while they fit.
 */
#include "support/PathPieces.h"

#include "support/NameParts.h"

namespace farrowdeck {
namespace {

const char* separators(PathStyle style)
{
    return style == PathStyle::Windows ? paths::WindowsNameSeparators : paths::PosixSeparators;
}

std::size_t fileNameStart(std::string_view path, PathStyle style)
{
    return names::fileNameStart(path.data(), path.size(), separators(style));
}

std::size_t extensionStart(std::string_view path, PathStyle style)
{
    return names::extensionStart(path.data(), path.size(), separators(style));
}

std::string marker(PathStyle style)
{
    return std::string("..") + pathSeparator(style);
}

}  // namespace

char pathSeparator(PathStyle style)
{
    return style == PathStyle::Windows ? '\\' : '/';
}

char separatorAfter(std::string_view folder, PathStyle style)
{
    if (style == PathStyle::Windows) {
        // Searched without the colon, so "C:" gets a backslash and not a second colon; where both
        // slashes occur, the last one wins.
        const std::size_t at = folder.find_last_of(paths::WindowsSeparators);
        if (at != std::string_view::npos)
            return folder[at];
    }
    return pathSeparator(style);
}

std::string folderPart(std::string_view path, PathStyle style)
{
    return std::string(path.substr(0, fileNameStart(path, style)));
}

std::string fileNamePart(std::string_view path, PathStyle style)
{
    return std::string(path.substr(fileNameStart(path, style)));
}

std::string extensionPart(std::string_view path, PathStyle style)
{
    // Without a dot the start equals the path's size, where substr gives an empty string and does
    // not throw.
    return std::string(path.substr(extensionStart(path, style)));
}

std::string baseNamePart(std::string_view path, PathStyle style)
{
    const std::string name = fileNamePart(path, style);
    // The extension lies inside the name, so the subtraction cannot wrap; ".profile" is all
    // extension and leaves an empty base name.
    return name.substr(0, name.size() - extensionPart(path, style).size());
}

std::string stemPart(std::string_view path, PathStyle style)
{
    return std::string(path.substr(0, extensionStart(path, style)));
}

std::string ShortenPath(std::string_view path, int limit, PathStyle style)
{
    const std::size_t split = fileNameStart(path, style);
    std::string_view folder = path.substr(0, split);
    const std::string_view name = path.substr(split);
    if (folder.empty())
        return std::string(name);
    const auto fits = [limit](std::size_t length) {
        // Checking the sign first keeps a negative limit from becoming a huge unsigned one.
        return limit > 0 && length < static_cast<std::size_t>(limit);
    };
    if (!fits(name.size()))
        return marker(style) + std::string(name);
    if (path.size() <= static_cast<std::size_t>(limit))
        return std::string(path);

    std::string result(name);
    const char separator = pathSeparator(style);
    // "/home/ann/docs/a.txt" at limit 12: "docs/" makes 10 and goes in, "ann/" would make 14, so
    // the result is "../docs/a.txt".
    while (!folder.empty()) {
        // The last component runs from the separator before the folder's
        // final character to its end (normally the trailing separator).
        std::size_t start = 0;
        // For a single character size() - 2 would wrap, and a lone separator would then yield an
        // empty component and an endless loop.
        if (folder.size() >= 2) {
            const std::size_t at = folder.rfind(separator, folder.size() - 2);
            start = at == std::string_view::npos ? 0 : at + 1;
        }
        const std::string_view component = folder.substr(start);
        folder.remove_suffix(component.size());
        if (!fits(component.size() + result.size()))
            return marker(style) + result;
        result.insert(0, component);
    }
    return result;  // not reached: the whole path is longer than the limit
}

}  // namespace farrowdeck
