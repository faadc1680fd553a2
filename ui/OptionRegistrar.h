#pragma once
// The "Option" action: the options window, then storing the choice and
// applying it at once by running the context-menu registrar that ships in
// the application folder. What the box shows is read back from the file
// managers' entry files through the registrar when the window opens, not
// remembered. The window is shown through Dialogs and the registrar is run
// through Shell, so tests can answer both.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "pack/SplitJob.h"
#include "ui/OptionForm.h"

class QWidget;

namespace farrowdeck {

class Dialogs;
class Shell;

// The registrar beside the program, and the program its entries start.
inline constexpr char RegistrarFileName[] = "farrowdeck-shellext";
inline constexpr char ProgramFileName[] = "farrowdeck";

// The registrar's arguments for the given choice.
QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath);
// Its arguments for reading the entries back.
QStringList registrarQueryArguments(const QString& programPath);

// What the entries' files hold, from the registrar's answer to the query
// (its exit status, or nothing when it did not run to its end).
ContextMenuState contextMenuState(std::optional<int> queryExitStatus);

// Runs the options window owned by `owner`, shown by `dialogs`.
// Before showing it, asks <appFolder>farrowdeck-shellext through `shell`
// what is in place; the box shows that, and when it differs from
// `addToContextMenu`, that is set to it and stored by `save` (which raises
// when the choices could not be stored). When the entries cannot be read,
// the box is disabled and says why, and OK stores only the system.
// After OK it sets `addToContextMenu` to 1 or 0 and `stubSystem` to the
// chosen system, calls `save` and has `shell` start the registrar detached.
// Raises PackError "Cannot find <registrar>" when the registrar has gone
// missing by then and "Cannot start <registrar>" when it cannot be started.
// The window is freed on every way out; after Cancel nothing more is
// stored and nothing runs. `appFolder` ends in "/".
void runOptionAction(Dialogs& dialogs, Shell& shell, QWidget* owner,
                     std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder,
                     bool* strongEncryption = nullptr);

}  // namespace farrowdeck
