#pragma once
// The program's one stored option on Windows: whether the Explorer entry is
// installed, as the number "addToContextMenu" under
// HKEY_CURRENT_USER\Software\Quorvane\Farrowdeck (platform/Settings.h).

#include <cstdint>
#include <string>

#include "platform/Settings.h"

namespace farrowdeck::win32app {

class TVAppOption {
public:
    // Tests give a key of their own.
    explicit TVAppOption(std::string key = platform::SettingsKey) : m_store(std::move(key)) {}

    // 0: the Explorer entry is off; any other value: on.
    std::int32_t AddToContextMenu = 1;

    // A missing value, or one that is no number, leaves 1. Never fails.
    void Load();
    // Raises ArchiveError "Failed to set data for 'addToContextMenu'" when
    // the value could not be written.
    void Save();

private:
    platform::SettingsStore m_store;
};

inline constexpr char AddToContextMenuValueName[] = "addToContextMenu";

}  // namespace farrowdeck::win32app
