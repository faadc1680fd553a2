#pragma once
// The two files through which the file managers offer "Pack with Farrowdeck"
// for any file: a freedesktop desktop entry (the "Open With" lists of GNOME
// Files, Dolphin, Thunar, Nemo) and a KDE service menu (Dolphin's context
// menu itself). Building their text is kept apart from writing them so that
// the escaping can be checked on its own.

#include <optional>
#include <string>
#include <string_view>

namespace farrowdeck::shellext {

inline constexpr char EntryFileName[] = "farrowdeck-pack.desktop";
// Every file we write carries this line; we remove or replace no file that
// lacks it.
inline constexpr char OwnerMarker[] = "X-Farrowdeck-Registrar=true";
inline constexpr char ActionName[] = "Pack with Farrowdeck";

// Why a program path cannot go into an entry, or nothing when it can: it
// must be absolute, valid UTF-8 and free of control characters, which an
// entry's Exec line cannot carry reliably.
std::optional<std::string> unusableProgramPath(std::string_view path);

// The Exec value that runs `program` on one file: the path quoted and escaped
// as the Desktop Entry rules ask (quoting, "%%", then the string escapes).
std::string execLine(std::string_view program);
// A TryExec value: the string escapes only.
std::string escapeString(std::string_view value);

std::string desktopEntryText(std::string_view program);
std::string serviceMenuText(std::string_view program);

// Where the entries go for the current user, from XDG_DATA_HOME and HOME as
// given (either may be null): $XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share. Nothing when neither gives an absolute folder.
std::optional<std::string> dataHome(const char* xdgDataHome, const char* home);

}  // namespace farrowdeck::shellext
