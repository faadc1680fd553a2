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
            return "the program path holds a control character, which a file manager's entry cannot carry";
        if (c == '%')
            return "the program path holds a \"%\", which the file managers would read as a field code";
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

std::string shellQuote(std::string_view value)
{
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string xmlEscape(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

std::string scriptText(std::string_view program)
{
    // GNOME Files, Nemo and Caja start a script with the selected files as
    // its arguments and the shown folder as its working folder; the paths
    // may be relative to it, and a file outside the local disks comes as a
    // URI (the program takes a file:// URI as its path). Only the first file
    // is packed, as the program takes one.
    std::string text;
    text += "#!/bin/sh\n";
    text += std::string("# ") + ActionName + ": written by farrowdeck-shellext, which removes it again.\n";
    text += std::string(ScriptOwnerMarker) + "\n";
    text += "[ \"$#\" -gt 0 ] || exit 0\n";
    text += "case $1 in\n";
    text += "/* | *://*) file=$1 ;;\n";
    text += "*) file=$PWD/$1 ;;\n";
    text += "esac\n";
    text += "exec " + shellQuote(program) + " \"$file\"\n";
    return text;
}

std::string nemoActionText(std::string_view program)
{
    // Nemo puts each path of %F between the quotes of Quote= but escapes
    // only double quotes in it, so a path with a backslash could not get
    // through. A file URI can: it has no backslash, double quote or
    // backquote, and the program takes a file: URI as the path it names.
    std::string quotedProgram = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quotedProgram += '\\';
        quotedProgram += c;
    }
    quotedProgram += '"';
    std::string text;
    text += "[Nemo Action]\n";
    text += std::string("Name=") + ActionName + "\n";
    text += "Comment=Turn this file into a self-extracting set, optionally split into parts\n";
    text += "Exec=" + escapeString(quotedProgram) + " %U\n";
    text += "Quote=double\n";
    text += "Selection=s\n";
    text += "Extensions=nodirs;\n";
    text += "Icon-Name=farrowdeck\n";
    text += std::string(OwnerMarker) + "\n";
    return text;
}

std::string serviceMenuText(std::string_view program)
{
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Service\n";
    text += "ServiceTypes=KonqPopupMenu/Plugin\n";
    // all/allfiles is KDE's own pseudo type for "any file but a folder";
    // a service menu is never anyone's default program.
    text += "MimeType=all/allfiles;\n";
    text += "Actions=packWithFarrowdeck;\n";
    text += "X-KDE-Priority=TopLevel\n";
    text += "TryExec=" + escapeString(program) + "\n";
    text += std::string(OwnerMarker) + "\n";
    text += "\n";
    text += "[Desktop Action packWithFarrowdeck]\n";
    text += std::string("Name=") + ActionName + "\n";
    text += "Icon=farrowdeck\n";
    text += "Exec=" + execLine(program) + "\n";
    return text;
}

std::string thunarActionXml(std::string_view program)
{
    // Thunar puts %f shell-quoted into the command and splits it as a
    // shell would, so the program is quoted the same way.
    std::string text;
    text += "<action>\n";
    text += "\t<icon>farrowdeck</icon>\n";
    text += std::string("\t<name>") + ActionName + "</name>\n";
    text += "\t<submenu></submenu>\n";
    text += std::string("\t<unique-id>") + ThunarUniqueId + "</unique-id>\n";
    text += "\t<command>" + xmlEscape(shellQuote(program)) + " %f</command>\n";
    text += "\t<description>Turn this file into a self-extracting set</description>\n";
    text += "\t<range></range>\n";
    text += "\t<patterns>*</patterns>\n";
    text += "\t<audio-files/>\n";
    text += "\t<image-files/>\n";
    text += "\t<other-files/>\n";
    text += "\t<text-files/>\n";
    text += "\t<video-files/>\n";
    text += "</action>\n";
    return text;
}

std::optional<std::string> baseFolder(const char* variable, const char* home, std::string_view fallback)
{
    // Relative values are to be ignored, as the base directory rules say.
    if (variable != nullptr && variable[0] == '/')
        return std::string(variable);
    if (home != nullptr && home[0] == '/') {
        std::string folder(home);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return (folder == "/" ? std::string() : folder) + "/" + std::string(fallback);
    }
    return std::nullopt;
}

}  // namespace farrowdeck::shellext
