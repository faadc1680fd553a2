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

namespace {

// Taking our action out of Thunar's file, line by line: an <action> line
// starts a held block, which is written out again at its </action> line
// unless it holds our unique-id. Thunar writes the file in exactly this
// shape, and so does the registrar. A file of another shape keeps our
// action, and the caller finds it still there.
constexpr char ThunarFilterProgram[] =
    "!inside && /^[ \\t]*<action>[ \\t\\r]*$/ { inside = 1; held = $0 \"\\n\"; next }\n"
    "      inside {\n"
    "        held = held $0 \"\\n\"\n"
    "        if ($0 ~ /^[ \\t]*<\\/action>[ \\t\\r]*$/) {\n"
    "          if (index(held, id) == 0) printf \"%s\", held\n"
    "          inside = 0\n"
    "        }\n"
    "        next\n"
    "      }\n"
    "      { print }\n"
    "      END { if (inside) printf \"%s\", held }";

std::string quotedList(const std::vector<std::string>& values, std::string_view suffix = {})
{
    std::string list;
    for (const std::string& value : values)
        list += " " + shellQuote(value + std::string(suffix));
    return list;
}

}  // namespace

std::string launcherText(std::string_view program, const Leftovers& leftovers)
{
    std::string text;
    text += "#!/bin/sh\n";
    text += std::string("# ") + ActionName + ": written by farrowdeck-shellext, which removes it again.\n";
    text += std::string(ScriptOwnerMarker) + "\n";
    text += "# Starts Farrowdeck on the chosen file. When the program is gone (it was\n"
            "# removed without \"farrowdeck-shellext --unregister\" first), the entries go\n"
            "# with it, and the user is told why.\n";
    text += "program=" + shellQuote(program) + "\n";
    text += "tell() {\n"
            "  notify-send --app-name=Farrowdeck --icon=farrowdeck -- '" + std::string(ActionName) +
            "' \"$1\" 2>/dev/null ||\n"
            "    printf '%s: %s\\n' '" + std::string(ActionName) + "' \"$1\" >&2\n"
            "}\n";
    text += "if [ ! -f \"$program\" ] || [ ! -x \"$program\" ]; then\n";
    text += "  ours() {\n"
            "    [ -f \"$1\" ] && [ ! -L \"$1\" ] && grep -qxE '(# )?" + std::string(OwnerMarker) + "' \"$1\"\n"
            "  }\n";
    text += "  for entry in" + quotedList(leftovers.ownFiles) + "; do\n"
            "    if ours \"$entry\"; then rm -f \"$entry\"; fi\n"
            "  done\n";
    text += "  uca=" + shellQuote(leftovers.thunarActions) + "\n";
    text += std::string("  id='<unique-id>") + ThunarUniqueId + "</unique-id>'\n";
    text += "  thunar_defaults() {\n"
            "    for defaults in" + quotedList(leftovers.thunarDefaults) + "; do\n"
            "      if [ -f \"$defaults\" ] && [ -r \"$defaults\" ]; then cat \"$defaults\"; return; fi\n"
            "    done\n"
            "    printf '%s\\n' '<?xml version=\"1.0\" encoding=\"UTF-8\"?>' '<actions>' '</actions>'\n"
            "  }\n";
    text += "  note=\n"
            "  if [ -f \"$uca\" ] && [ ! -L \"$uca\" ] && grep -qF \"$id\" \"$uca\"; then\n"
            "    note=\" Thunar's $uca could not be changed: remove the entry in Thunar (Edit, Configure custom "
            "actions).\"\n"
            "    if kept=$(mktemp \"$uca.XXXXXX\"); then\n"
            "      if awk -v id=\"$id\" '\n      " + std::string(ThunarFilterProgram) + "' \"$uca\" >\"$kept\" &&\n"
            "        ! grep -qF \"$id\" \"$kept\"; then\n"
            "        if thunar_defaults | cmp -s - \"$kept\"; then\n"
            "          rm -f \"$uca\" && note=\n"
            "        else\n"
            "          chmod --reference=\"$uca\" \"$kept\" 2>/dev/null\n"
            "          mv -f \"$kept\" \"$uca\" && note=\n"
            "        fi\n"
            "      fi\n"
            "      rm -f \"$kept\"\n"
            "    fi\n"
            "  fi\n";
    if (!leftovers.madeFolders.empty()) {
        // rmdir takes only an empty folder, so nothing of the user's goes.
        text += "  made=" + shellQuote(leftovers.madeFolders) + "\n";
        text += "  if ours \"$made\"; then\n"
                "    folders=$(cat \"$made\")\n"
                "    rm -f \"$made\"\n"
                "    printf '%s\\n' \"$folders\" | while IFS= read -r folder; do\n"
                "      case $folder in /*) rmdir -- \"$folder\" 2>/dev/null ;; esac\n"
                "    done\n"
                "  fi\n";
    }
    text += "  tell \"$program is no longer there, so the file managers' \\\"" + std::string(ActionName) +
            "\\\" entries have been removed.$note\"\n"
            "  exit 1\n"
            "fi\n";
    // GNOME Files and Caja start a script with the selected files as its
    // arguments and the shown folder as its working folder; the paths may
    // be relative to it, and a file outside the local disks comes as a URI
    // (the program takes a file:// URI as its path). Only the first file is
    // packed, as the program takes one. Their scripts submenu is offered
    // for folders too, so a folder is declined here.
    text += "[ \"$#\" -gt 0 ] || exit 0\n";
    text += "case $1 in\n";
    text += "/* | [A-Za-z]*://*) file=$1 ;;\n";
    text += "*) file=$PWD/$1 ;;\n";
    text += "esac\n";
    text += "if [ -d \"$file\" ]; then\n"
            "  tell \"$file is a folder; give the file to pack\"\n"
            "  exit 1\n"
            "fi\n";
    text += "exec \"$program\" \"$file\"\n";
    return text;
}

std::optional<std::string> launcherProgram(std::string_view launcher)
{
    // The line is program='...', each quote inside written as '\''.
    constexpr std::string_view Start = "\nprogram='";
    const std::size_t at = launcher.find(Start);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = launcher.substr(at + Start.size());
    rest = rest.substr(0, rest.find('\n'));
    if (rest.empty() || rest.back() != '\'')
        return std::nullopt;
    rest.remove_suffix(1);
    std::string program;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest.substr(i, 4) == "'\\''") {
            program += '\'';
            i += 3;
        } else if (rest[i] == '\'') {
            return std::nullopt;
        } else {
            program += rest[i];
        }
    }
    return program;
}

std::string nemoActionText(std::string_view launcher)
{
    // Nemo puts each path of %F between the quotes of Quote= but escapes
    // only double quotes in it, so a path with a backslash could not get
    // through. A file URI can: it has no backslash, double quote or
    // backquote, and the program takes a file: URI as the path it names.
    std::string quotedLauncher = "\"";
    for (const char c : launcher) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quotedLauncher += '\\';
        quotedLauncher += c;
    }
    quotedLauncher += '"';
    std::string text;
    text += "[Nemo Action]\n";
    text += std::string("Name=") + ActionName + "\n";
    text += "Comment=Turn this file into a self-extracting set, optionally split into parts\n";
    text += "Exec=" + escapeString(quotedLauncher) + " %U\n";
    text += "Quote=double\n";
    text += "Selection=s\n";
    text += "Extensions=nodirs;\n";
    text += "Icon-Name=farrowdeck\n";
    text += std::string(OwnerMarker) + "\n";
    return text;
}

std::string serviceMenuText(std::string_view launcher)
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
    text += "TryExec=" + escapeString(launcher) + "\n";
    text += std::string(OwnerMarker) + "\n";
    text += "\n";
    text += "[Desktop Action packWithFarrowdeck]\n";
    text += std::string("Name=") + ActionName + "\n";
    text += "Icon=farrowdeck\n";
    text += "Exec=" + execLine(launcher) + "\n";
    return text;
}

std::string thunarActionXml(std::string_view launcher)
{
    // Thunar puts %f shell-quoted into the command and splits it as a
    // shell would, so the program is quoted the same way.
    std::string text;
    text += "<action>\n";
    text += "\t<icon>farrowdeck</icon>\n";
    text += std::string("\t<name>") + ActionName + "</name>\n";
    text += "\t<submenu></submenu>\n";
    text += std::string("\t<unique-id>") + ThunarUniqueId + "</unique-id>\n";
    text += "\t<command>" + xmlEscape(shellQuote(launcher)) + " %f</command>\n";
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
