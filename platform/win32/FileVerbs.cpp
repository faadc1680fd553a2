#include "platform/win32/FileVerbs.h"

#include <windows.h>

#include "platform/File.h"
#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {
namespace {

// An open key under HKEY_CURRENT_USER, closed on every way out.
class OpenKey {
public:
    OpenKey(const std::wstring& path, REGSAM access, bool create, LONG& status)
    {
        status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                          nullptr, &m_key, nullptr)
                        : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &m_key);
        if (status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey()
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

std::wstring below(const std::wstring& key, const std::string& name)
{
    return key + L"\\" + win::wideFromUtf8(name);
}

// The key's parent path; empty at the top.
std::wstring parentOf(const std::wstring& key)
{
    const auto cut = key.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : key.substr(0, cut);
}

LONG setText(HKEY key, const wchar_t* name, const std::string& value)
{
    const std::wstring wide = win::wideFromUtf8(value);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// A text value, REG_SZ or (as other programs store commands) REG_EXPAND_SZ,
// the latter as written, not expanded.
std::optional<std::string> textOf(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A stored string need not end in a NUL; cut at the first one.
    value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
    return win::utf8FromWide(value);
}

// Removes `key` with everything beneath it; a key that is not there is done.
LONG removeTree(const std::wstring& key)
{
    const LONG status = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Removes `key` when it holds no subkey and no value; anything in it is
// someone's, and the key stays.
void removeWhenEmpty(const std::wstring& key)
{
    DWORD subkeys = 1;
    DWORD values = 1;
    {
        LONG status = ERROR_SUCCESS;
        const OpenKey opened(key, KEY_QUERY_VALUE, false, status);
        if (status != ERROR_SUCCESS ||
            RegQueryInfoKeyW(opened.handle(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
    }
    if (subkeys == 0 && values == 0)
        RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

// A verb's values as stored: nothing without its key or its command; the
// text and the icon may each be missing.
struct StoredVerb {
    std::optional<std::string> text;
    std::optional<std::string> icon;
    std::string command;
};

std::optional<StoredVerb> readVerb(const std::wstring& verbsKey, const std::string& name)
{
    const std::wstring verbKey = below(verbsKey, name);
    LONG status = ERROR_SUCCESS;
    const OpenKey opened(verbKey, KEY_QUERY_VALUE, false, status);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    const OpenKey command(below(verbKey, "command"), KEY_QUERY_VALUE, false, status);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    auto line = textOf(command.handle(), nullptr);
    if (!line)
        return std::nullopt;
    return StoredVerb{textOf(opened.handle(), nullptr), textOf(opened.handle(), L"Icon"), std::move(*line)};
}

}  // namespace

bool FileVerbs::add(const FileVerb& verb, std::error_code& error)
{
    const std::wstring verbsKey = win::wideFromUtf8(m_key);
    const std::wstring verbKey = below(verbsKey, verb.name);
    // Whatever an older registration left goes, so the key holds exactly
    // what is written here.
    LONG status = removeTree(verbKey);
    if (status == ERROR_SUCCESS) {
        const OpenKey opened(verbKey, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, true, status);
        if (status == ERROR_SUCCESS)
            status = setText(opened.handle(), nullptr, verb.text);
        if (status == ERROR_SUCCESS)
            status = setText(opened.handle(), L"Icon", verb.icon);
    }
    if (status == ERROR_SUCCESS) {
        const OpenKey command(below(verbKey, "command"), KEY_SET_VALUE, true, status);
        if (status == ERROR_SUCCESS)
            status = setText(command.handle(), nullptr, verb.command);
    }
    if (status != ERROR_SUCCESS) {
        // A verb without its command would be a dead menu entry.
        std::error_code ignored;
        remove(verb.name, ignored);
        error = {static_cast<int>(status), systemErrorCategory()};
        return false;
    }
    return true;
}

bool FileVerbs::remove(const std::string& name, std::error_code& error)
{
    const std::wstring verbsKey = win::wideFromUtf8(m_key);
    const LONG status = removeTree(below(verbsKey, name));
    if (status != ERROR_SUCCESS) {
        error = {static_cast<int>(status), systemErrorCategory()};
        return false;
    }
    removeWhenEmpty(verbsKey);
    removeWhenEmpty(parentOf(verbsKey));
    return true;
}

std::optional<FileVerb> FileVerbs::find(const std::string& name) const
{
    auto verb = readVerb(win::wideFromUtf8(m_key), name);
    if (!verb || !verb->text || !verb->icon)
        return std::nullopt;
    return FileVerb{name, std::move(*verb->text), std::move(*verb->icon), std::move(verb->command)};
}

std::vector<FileVerb> FileVerbs::all() const
{
    std::vector<FileVerb> verbs;
    const std::wstring verbsKey = win::wideFromUtf8(m_key);
    LONG status = ERROR_SUCCESS;
    const OpenKey opened(verbsKey, KEY_ENUMERATE_SUB_KEYS, false, status);
    if (status != ERROR_SUCCESS)
        return verbs;
    for (DWORD index = 0;; ++index) {
        // A key name is at most 255 characters.
        wchar_t name[256] = {};
        DWORD length = 256;
        status = RegEnumKeyExW(opened.handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        const std::string verbName = win::utf8FromWide(std::wstring(name, length));
        if (auto verb = readVerb(verbsKey, verbName))
            verbs.push_back(FileVerb{verbName, verb->text.value_or(""), verb->icon.value_or(""),
                                     std::move(verb->command)});
    }
    return verbs;
}

}  // namespace farrowdeck::platform
