#pragma once
// The user's stored options on Windows: named numbers and texts under
// HKEY_CURRENT_USER\Software\Quorvane\Farrowdeck. The current user's own
// hive needs no administrator rights (HKEY_LOCAL_MACHINE does, on every
// Windows since Vista, where writes are refused or redirected). The Qt
// program on Linux keeps the same options through QSettings.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace farrowdeck::platform {

// The key under HKEY_CURRENT_USER.
inline constexpr char SettingsKey[] = "Software\\Quorvane\\Farrowdeck";

class SettingsStore {
public:
    // `key` under HKEY_CURRENT_USER; tests give one of their own.
    explicit SettingsStore(std::string key = SettingsKey) : m_key(std::move(key)) {}

    // Nothing when the value is missing or of another type.
    std::optional<std::uint32_t> number(const std::string& name) const;
    std::optional<std::string> text(const std::string& name) const;

    // Creates the key when it is missing.
    bool setNumber(const std::string& name, std::uint32_t value, std::error_code& error);
    bool setText(const std::string& name, const std::string& value, std::error_code& error);

private:
    std::string m_key;
};

}  // namespace farrowdeck::platform
