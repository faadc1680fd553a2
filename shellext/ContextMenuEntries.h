#pragma once
// The files through which the file managers offer "Pack with Farrowdeck" in
// the right-click menu of a file, one kind per file manager:
//   GNOME Files and Caja  a script in their scripts folder (the file
//                         managers pass the selected paths as arguments, so
//                         no quoting is involved)
//   Nemo                  an action file (top level of the menu)
//   Thunar                a custom action in its uca.xml
//   Dolphin               a KDE service menu
// The scripts are launchers: they check that the program is still there
// before they start it, and when it is gone (removed without unregistering)
// they remove every entry of ours and tell the user why. The other three
// entries run the same launcher, kept as a file of its own in the user's
// data folder.
// Building their text is kept apart from writing them so that the escaping
// can be checked on its own. No file here names a MIME type: an entry that
// did could become the default program for that type.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace farrowdeck::shellext {

inline constexpr char ActionName[] = "Pack with Farrowdeck";
// The script's file name is what the scripts submenu shows.
inline constexpr char ScriptFileName[] = "Pack with Farrowdeck";
inline constexpr char EntryFileName[] = "farrowdeck-pack.desktop";
inline constexpr char NemoActionFileName[] = "farrowdeck-pack.nemo_action";
// The launcher that the Nemo, Thunar and Dolphin entries run, under the
// user's data folder.
inline constexpr char LauncherFolderName[] = "farrowdeck";
inline constexpr char LauncherFileName[] = "pack-with-farrowdeck";
// Beside the launcher: the folders a registration made for the entries, one
// a line after our mark, deepest first, so that taking the entries away
// takes away those that nothing else has come to fill.
inline constexpr char MadeFoldersFileName[] = "made-folders";
// Every key file we write carries this line, and every script it as a
// comment; we remove or replace no file that lacks it.
inline constexpr char OwnerMarker[] = "X-Farrowdeck-Registrar=true";
inline constexpr char ScriptOwnerMarker[] = "# X-Farrowdeck-Registrar=true";
// Our action in Thunar's uca.xml is the one with this unique-id.
inline constexpr char ThunarUniqueId[] = "farrowdeck-pack-with-farrowdeck";

// Why a program path cannot go into an entry, or nothing when it can: it
// must be absolute, valid UTF-8, free of control characters (which no
// entry's command line carries reliably) and of "%" (which Nemo and Thunar
// expand wherever it stands).
std::optional<std::string> unusableProgramPath(std::string_view path);

// The Exec value that runs `program` on one file: the path quoted and escaped
// as the Desktop Entry rules ask (quoting, "%%", then the string escapes).
std::string execLine(std::string_view program);
// A key file's string escapes only (a backslash doubled).
std::string escapeString(std::string_view value);
// `value` in single quotes for a POSIX shell and for GLib's command-line
// splitting, which both read '\'' as one quote.
std::string shellQuote(std::string_view value);
// Text for XML character data: &, < and > escaped.
std::string xmlEscape(std::string_view value);

// What the launcher removes when the program has gone.
struct Leftovers {
    // Files of ours (the launcher and the entries), each removed only when
    // it carries our mark.
    std::vector<std::string> ownFiles;
    // The user's uca.xml, from which our action is taken out; the file goes
    // when what is left is exactly what Thunar would show without it (the
    // first of `thunarDefaults` that is there, else an empty list).
    std::string thunarActions;
    std::vector<std::string> thunarDefaults;
    // The record of the folders made for the entries (MadeFoldersFileName):
    // each that is empty then is removed, and the record with them.
    std::string madeFolders = {};
};

// The launcher: the script in the scripts folders of GNOME Files and Caja,
// and the file that the other entries run. It starts `program` on the
// first path or URI it is given (a relative path is taken from the working
// folder, as the file managers give it), declines a folder, and when
// `program` is no longer an executable file, removes `leftovers` and tells
// the user (notify-send when it works, else standard error).
std::string launcherText(std::string_view program, const Leftovers& leftovers);
// The program a launcher of ours starts, read back from its text; nothing
// when the text holds no program line as launcherText writes it.
std::optional<std::string> launcherProgram(std::string_view launcher);
// The entries that run `launcher` on the chosen file.
std::string nemoActionText(std::string_view launcher);
std::string serviceMenuText(std::string_view launcher);
// One <action> element for Thunar's uca.xml, indented as Thunar writes it.
std::string thunarActionXml(std::string_view launcher);

// Where the entries go for the current user, from the variable and HOME as
// given (either may be null): the variable when it is an absolute path,
// else $HOME/<fallback>. Nothing when neither gives an absolute folder.
std::optional<std::string> baseFolder(const char* variable, const char* home, std::string_view fallback);
inline std::optional<std::string> dataHome(const char* xdgDataHome, const char* home)
{
    return baseFolder(xdgDataHome, home, ".local/share");
}
inline std::optional<std::string> configHome(const char* xdgConfigHome, const char* home)
{
    return baseFolder(xdgConfigHome, home, ".config");
}

}  // namespace farrowdeck::shellext
