#include "ui/OptionAction.h"

#include "pack/ArchiveError.h"
#include "ui/Dialogs.h"
#include "ui/Shell.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QRadioButton>

#include <memory>

namespace farrowdeck {
namespace {

// The registrar's exit status for --query (its --help lists them).
constexpr int QueryAllInPlace = 0;
constexpr int QueryNoneThere = 3;
constexpr int QueryPartly = 4;

}  // namespace

// Any non-zero value registers, so 1 and -1 both give --register.
QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath)
{
    // "--" keeps a program path that starts with "-" from reading as a switch.
    return {addToContextMenu != 0 ? QStringLiteral("--register") : QStringLiteral("--unregister"),
            QStringLiteral("--silent"), QStringLiteral("--"), programPath};
}

// The exit status alone carries the answer, since DesktopShell::runToEnd() discards the output.
QStringList registrarQueryArguments(const QString& programPath)
{
    return {QStringLiteral("--query"), QStringLiteral("--silent"), QStringLiteral("--"), programPath};
}

// An unexpected status is not taken for absent entries: 3 gives Absent, but 1, or no status at
// all, gives Unreadable.
ContextMenuState contextMenuState(std::optional<int> queryExitStatus)
{
    if (!queryExitStatus)
        return ContextMenuState::Unreadable;
    switch (*queryExitStatus) {
    case QueryAllInPlace: return ContextMenuState::InPlace;
    case QueryPartly: return ContextMenuState::Partly;
    case QueryNoneThere: return ContextMenuState::Absent;
    default: return ContextMenuState::Unreadable;
    }
}

void runOptionAction(Dialogs& dialogs, Shell& shell, QWidget* owner,
                     std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder, bool* strongEncryption)
{
    const QString registrar = appFolder + QLatin1String(RegistrarFileName);
    const QString program = appFolder + QLatin1String(ProgramFileName);
    const ContextMenuState state = QFileInfo(registrar).isFile()
                                       ? contextMenuState(shell.runToEnd(registrar, registrarQueryArguments(program)))
                                       : ContextMenuState::NoRegistrar;
    const bool known = state != ContextMenuState::Unreadable && state != ContextMenuState::NoRegistrar;
    const bool inMenu = state == ContextMenuState::InPlace || state == ContextMenuState::Partly;
    // The stored choice follows what is there: entries removed behind the
    // program's back, or never written, leave it off.
    if (known && (addToContextMenu != 0) != inMenu) {
        addToContextMenu = inMenu ? 1 : 0;
        save();
    }

    const auto form = std::make_unique<TformOption>(owner);
    form->showEntries(state);
    (stubSystem == StubSystem::Linux ? form->stubLinuxRadio : form->stubWindowsRadio)->setChecked(true);
    if (strongEncryption)
        (*strongEncryption ? form->strongRadio : form->classicRadio)->setChecked(true);
    if (dialogs.showOptions(*form) != TformOption::ResultOk)
        return;

    if (known)
        addToContextMenu = form->CheckBox1->isChecked() ? 1 : 0;
    stubSystem = form->stubLinuxRadio->isChecked() ? StubSystem::Linux : StubSystem::Windows;
    if (strongEncryption)
        *strongEncryption = form->strongRadio->isChecked();
    save();
    if (!known)
        return;

    if (!QFileInfo(registrar).isFile())
        throw ArchiveError("Cannot find " + registrar.toStdString());
    if (!shell.startDetached(registrar, registrarArguments(addToContextMenu, program)))
        throw ArchiveError("Cannot start " + registrar.toStdString());
}

}  // namespace farrowdeck
