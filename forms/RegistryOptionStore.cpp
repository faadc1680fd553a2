/*
 * Adapts the settings store to the option interface, converting between its unsigned numbers and
 * the signed ones the options use.
 */
#include "forms/RegistryOptionStore.h"

#include <system_error>

namespace farrowdeck::forms {

std::optional<std::int32_t> RegistryOptionStore::number(const std::string& name) const
{
    // A REG_DWORD is 32 bits; read as the signed number it was written as.
    if (const auto stored = m_store.number(name))
        return static_cast<std::int32_t>(*stored);
    return std::nullopt;
}

std::optional<std::string> RegistryOptionStore::text(const std::string& name) const
{
    return m_store.text(name);
}

bool RegistryOptionStore::setNumber(const std::string& name, std::int32_t value)
{
    std::error_code error;
    // The cast keeps the bits: -1 is stored as 0xFFFFFFFF and number() reads it back as -1.
    return m_store.setNumber(name, static_cast<std::uint32_t>(value), error);
}

bool RegistryOptionStore::setText(const std::string& name, const std::string& value)
{
    // The error detail ends here; callers get only the result.
    std::error_code error;
    return m_store.setText(name, value, error);
}

}  // namespace farrowdeck::forms
