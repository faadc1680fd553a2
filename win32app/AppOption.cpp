/*
 * Keeps the Explorer entry option in memory between Load() and Save(), which exchange it with the
 * settings store as one number.
 */
#include "win32app/AppOption.h"

#include "pack/ArchiveError.h"

namespace farrowdeck::win32app {

void TVAppOption::Load()
{
    // Reset first, so a repeated Load() without a stored value also ends at 1.
    AddToContextMenu = 1;
    if (const auto stored = m_store.number(AddToContextMenuValueName))
        AddToContextMenu = static_cast<std::int32_t>(*stored);
}

void TVAppOption::Save()
{
    std::error_code error;
    if (!m_store.setNumber(AddToContextMenuValueName, static_cast<std::uint32_t>(AddToContextMenu), error))
        throw ArchiveError(std::string("Failed to set data for '") + AddToContextMenuValueName + "'");
}

}  // namespace farrowdeck::win32app
