/*
 * Reads and writes named values under one key in the current user's registry hive, converting
 * names and texts between UTF-8 and UTF-16 around the calls. Each operation opens the key for
 * itself and closes it before returning, so no handle is held between calls. Both setters go
 * through one helper that creates the key if need be and turns a Win32 status into a
 * std::error_code, while the getters answer any failure with an empty optional.
 */
#include "platform/win32/Settings.h"

#include <windows.h>

#include "platform/File.h"
#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {
namespace {

// An open key, closed on every way out.
class Key {
public:
    // Asks only for the right the caller needs: a created key can be written but not queried, an
    // opened one the reverse. The handle is null unless `status` comes back as ERROR_SUCCESS, so
    // look at that before using handle().
    Key(const std::string& path, bool create, LONG& status)
    {
        const std::wstring wide = win::wideFromUtf8(path);
        status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_SET_VALUE, nullptr, &m_key, nullptr)
                        : RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_QUERY_VALUE, &m_key);
        if (status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key()
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// `size` counts bytes, not characters. `error` is written only on failure; on success it keeps
// whatever the caller had in it.
bool store(const std::string& key, const std::string& name, DWORD type, const void* data, DWORD size,
           std::error_code& error)
{
    LONG status = ERROR_SUCCESS;
    const Key opened(key, true, status);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(opened.handle(), win::wideFromUtf8(name).c_str(), 0, type,
                                static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS) {
        error = {static_cast<int>(status), systemErrorCategory()};
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> SettingsStore::number(const std::string& name) const
{
    LONG status = ERROR_SUCCESS;
    const Key opened(m_key, false, status);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (status != ERROR_SUCCESS ||
        RegQueryValueExW(opened.handle(), win::wideFromUtf8(name).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::string> SettingsStore::text(const std::string& name) const
{
    LONG status = ERROR_SUCCESS;
    const Key opened(m_key, false, status);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring wideName = win::wideFromUtf8(name);
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer this call only tells the type and the size in bytes.
    if (RegQueryValueExW(opened.handle(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // One unit more than was stored leaves room for a missing NUL: 6 bytes give 6 / 2 + 1 = 4
    // units. A value that outgrows this before the second query makes that query fail.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(opened.handle(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A stored string need not end in a NUL; cut at the first one.
    value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
    return win::utf8FromWide(value);
}

bool SettingsStore::setNumber(const std::string& name, std::uint32_t value, std::error_code& error)
{
    const DWORD data = value;
    return store(m_key, name, REG_DWORD, &data, sizeof data, error);
}

bool SettingsStore::setText(const std::string& name, const std::string& value, std::error_code& error)
{
    const std::wstring wide = win::wideFromUtf8(value);
    // The size of a REG_SZ includes its NUL: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    return store(m_key, name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)), error);
}

}  // namespace farrowdeck::platform
