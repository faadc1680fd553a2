#pragma once
// The options in the registry, for the Win32 face: the values under
// HKEY_CURRENT_USER\Software\Quorvane\Farrowdeck (platform/win32/Settings.h).
// Built on Windows only.

#include "forms/AppOptions.h"
#include "platform/win32/Settings.h"

namespace farrowdeck::forms {

class RegistryOptionStore final : public OptionStore {
public:
    // `key` under HKEY_CURRENT_USER; tests give one of their own.
    explicit RegistryOptionStore(std::string key = platform::SettingsKey) : m_store(std::move(key)) {}

    std::optional<std::int32_t> number(const std::string& name) const override;
    std::optional<std::string> text(const std::string& name) const override;
    bool setNumber(const std::string& name, std::int32_t value) override;
    bool setText(const std::string& name, const std::string& value) override;
    // Each write reaches the registry as it is made.
    bool commit() override { return true; }

private:
    platform::SettingsStore m_store;
};

}  // namespace farrowdeck::forms
