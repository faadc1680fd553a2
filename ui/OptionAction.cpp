#include "ui/OptionAction.h"

#include "pack/ArchiveError.h"
#include "ui/Dialogs.h"
#include "ui/OptionForm.h"
#include "ui/Shell.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QRadioButton>

#include <memory>

namespace farrowdeck {

QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath)
{
    // "--" keeps a program path that starts with "-" from reading as a switch.
    return {addToContextMenu != 0 ? QStringLiteral("--register") : QStringLiteral("--unregister"),
            QStringLiteral("--silent"), QStringLiteral("--"), programPath};
}

void runOptionAction(Dialogs& dialogs, Shell& shell, QWidget* owner,
                     std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder)
{
    const auto form = std::make_unique<TformOption>(owner);
    form->CheckBox1->setChecked(addToContextMenu != 0);
    (stubSystem == StubSystem::Linux ? form->stubLinuxRadio : form->stubWindowsRadio)->setChecked(true);
    if (dialogs.showOptions(*form) != TformOption::ResultOk)
        return;

    addToContextMenu = form->CheckBox1->isChecked() ? 1 : 0;
    stubSystem = form->stubLinuxRadio->isChecked() ? StubSystem::Linux : StubSystem::Windows;
    save();

    const QString registrar = appFolder + QLatin1String(RegistrarFileName);
    const QFileInfo registrarInfo(registrar);
    if (!registrarInfo.isFile())
        throw ArchiveError("Cannot find " + registrar.toStdString());

    const QStringList arguments =
        registrarArguments(addToContextMenu, appFolder + QLatin1String(ProgramFileName));
    if (!shell.startDetached(registrar, arguments))
        throw ArchiveError("Cannot start " + registrar.toStdString());
}

}  // namespace farrowdeck
