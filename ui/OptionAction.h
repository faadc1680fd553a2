#pragma once
// The "Option" action: the options window, then storing the choice and
// applying it at once by running the context-menu registrar that ships in
// the application folder.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "pack/SplitJob.h"

class QWidget;

namespace farrowdeck {

class TformOption;

// The registrar beside the program, and the program its entries start.
inline constexpr char RegistrarFileName[] = "farrowdeck-shellext";
inline constexpr char ProgramFileName[] = "farrowdeck";

struct OptionActionSeams {
    // Shows the window modally and returns its result; by default exec().
    std::function<int(TformOption&)> showModal;
    // Starts a program without waiting for it and without a shell; returns
    // false when it could not be started. By default QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};

// The registrar's arguments for the given choice.
QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath);

// Runs the options window owned by `owner`. After OK it sets
// `addToContextMenu` to 1 or 0 and `stubSystem` to the chosen system, calls
// `save` (which raises when the choices could not be stored) and starts
// <appFolder>farrowdeck-shellext detached.
// Raises ArchiveError "Cannot find <registrar>" when the registrar is missing
// and "Cannot start <registrar>" when it cannot be started. The window is
// freed on every way out; after Cancel nothing is stored and nothing runs.
// `appFolder` ends in "/".
void runOptionAction(QWidget* owner, std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder,
                     const OptionActionSeams& seams = {});

}  // namespace farrowdeck
