#pragma once
// Entries of Explorer's right-click menu for every file: static verbs under
// HKEY_CURRENT_USER\Software\Classes\*\shell. The current user's own hive
// needs no administrator rights, and Explorer merges it over the machine's
// classes for that user only. Implemented on Windows; the header is plain
// C++ so that what builds a verb can be checked anywhere. The Explorer
// entry's library writes its verb through it, and the desktop program
// reads back through it what the menu holds.

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace farrowdeck::platform {

// The key under HKEY_CURRENT_USER that holds the verbs of every file.
inline constexpr char FileVerbsKey[] = "Software\\Classes\\*\\shell";

// One verb as the registry holds it:
//   <FileVerbsKey>\<name>            (Default) = text, Icon = icon
//   <FileVerbsKey>\<name>\command    (Default) = command
struct FileVerb {
    std::string name;
    std::string text;
    std::string icon;
    std::string command;

    bool operator==(const FileVerb&) const = default;
};

class FileVerbs {
public:
    // `key` under HKEY_CURRENT_USER; tests give one of their own.
    explicit FileVerbs(std::string key = FileVerbsKey) : m_key(std::move(key)) {}

    // Stores exactly `verb`: whatever its key held before goes first, and
    // when a step fails nothing of it is left.
    bool add(const FileVerb& verb, std::error_code& error);
    // Removes the verb's key and everything beneath it, and then the verbs
    // key and its parent ("*") when they are left with no subkey and no
    // value, as they are when adding the verb made them. A verb that is not
    // there is no error.
    bool remove(const std::string& name, std::error_code& error);
    // The verb as stored; nothing when its key or one of its values is
    // missing.
    std::optional<FileVerb> find(const std::string& name) const;
    // Every verb that has a command, ours and others', in the registry's
    // order; a text or an icon that is missing is empty (other programs'
    // verbs often have neither). Empty when the key is missing.
    std::vector<FileVerb> all() const;

private:
    std::string m_key;
};

}  // namespace farrowdeck::platform
