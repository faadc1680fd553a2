#include "ui/OptionAction.h"

#include "pack/ArchiveError.h"
#include "ui/OptionForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>

#include <memory>

namespace farrowdeck {

QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath)
{
    // "--" keeps a program path that starts with "-" from reading as a switch.
    return {addToContextMenu != 0 ? QStringLiteral("--register") : QStringLiteral("--unregister"),
            QStringLiteral("--silent"), QStringLiteral("--"), programPath};
}

void runOptionAction(QWidget* owner, std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder,
                     const OptionActionSeams& seams)
{
    const auto form = std::make_unique<TformOption>(owner);
    form->CheckBox1->setChecked(addToContextMenu != 0);
    (stubSystem == StubSystem::Linux ? form->stubLinuxRadio : form->stubWindowsRadio)->setChecked(true);
    const int result = seams.showModal ? seams.showModal(*form) : form->exec();
    if (result != TformOption::ResultOk)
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
    const bool started = seams.startDetached
                             ? seams.startDetached(registrar, arguments)
                             : QProcess::startDetached(registrar, arguments);
    if (!started)
        throw ArchiveError("Cannot start " + registrar.toStdString());
}

}  // namespace farrowdeck
