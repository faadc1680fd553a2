#include "shellext/ContextMenuEntries.h"

#include <cstddef>
#include <cstdint>

namespace farrowdeck::shellext {
namespace {

bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode's end.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> unusableProgramPath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return "the program path must be absolute: " + std::string(path);
    for (const char c : path) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F)
            return "the program path holds a control character, which a desktop entry cannot carry";
    }
    if (!validUtf8(path))
        return "the program path is not valid UTF-8, which a desktop entry needs";
    return std::nullopt;
}

std::string escapeString(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

std::string execLine(std::string_view program)
{
    // Always quoted: a path may hold spaces or any of the reserved
    // characters, and quoting a plain path does no harm.
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string escapes are undone before the quoting is read, so each
    // backslash of the quoted form is written twice.
    return escapeString(quoted) + " %f";
}

std::string desktopEntryText(std::string_view program)
{
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.0\n";
    text += std::string("Name=") + ActionName + "\n";
    text += "Comment=Turn a file into a self-extracting archive, optionally split into parts\n";
    text += "Exec=" + execLine(program) + "\n";
    text += "TryExec=" + escapeString(program) + "\n";
    text += "Terminal=false\n";
    // Every file type but folders is a kind of application/octet-stream.
    // Not NoDisplay: some "Open With" choosers leave such entries out, and
    // started from a menu the entry simply opens the program's window.
    text += "MimeType=application/octet-stream;text/plain;\n";
    text += "Categories=Utility;Archiving;\n";
    text += std::string(OwnerMarker) + "\n";
    return text;
}

std::string serviceMenuText(std::string_view program)
{
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Service\n";
    text += "ServiceTypes=KonqPopupMenu/Plugin\n";
    text += "MimeType=all/allfiles;\n";
    text += "Actions=packWithFarrowdeck;\n";
    text += "X-KDE-Priority=TopLevel\n";
    text += "TryExec=" + escapeString(program) + "\n";
    text += std::string(OwnerMarker) + "\n";
    text += "\n";
    text += "[Desktop Action packWithFarrowdeck]\n";
    text += std::string("Name=") + ActionName + "\n";
    text += "Exec=" + execLine(program) + "\n";
    return text;
}

std::optional<std::string> dataHome(const char* xdgDataHome, const char* home)
{
    // Relative values are to be ignored, as the base directory rules say.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        return std::string(xdgDataHome);
    if (home != nullptr && home[0] == '/') {
        std::string folder(home);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return (folder == "/" ? std::string() : folder) + "/.local/share";
    }
    return std::nullopt;
}

}  // namespace farrowdeck::shellext
