#pragma once
// The "Option" action: the options window, then storing the choice and
// applying it at once by running the context-menu registrar that ships in
// the application folder. The window is shown through Dialogs and the
// registrar is started through Shell, so tests can answer both.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "pack/SplitJob.h"

class QWidget;

namespace farrowdeck {

class Dialogs;
class Shell;

// The registrar beside the program, and the program its entries start.
inline constexpr char RegistrarFileName[] = "farrowdeck-shellext";
inline constexpr char ProgramFileName[] = "farrowdeck";

// The registrar's arguments for the given choice.
QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath);

// Runs the options window owned by `owner`, shown by `dialogs`. After OK it
// sets `addToContextMenu` to 1 or 0 and `stubSystem` to the chosen system,
// calls `save` (which raises when the choices could not be stored) and has
// `shell` start <appFolder>farrowdeck-shellext detached.
// Raises ArchiveError "Cannot find <registrar>" when the registrar is missing
// and "Cannot start <registrar>" when it cannot be started. The window is
// freed on every way out; after Cancel nothing is stored and nothing runs.
// `appFolder` ends in "/".
void runOptionAction(Dialogs& dialogs, Shell& shell, QWidget* owner,
                     std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder);

}  // namespace farrowdeck
