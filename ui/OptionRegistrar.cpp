#include "ui/OptionRegistrar.h"

#include "pack/PackError.h"
#include "ui/Dialogs.h"
#include "ui/DesktopShell.h"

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

QStringList registrarArguments(std::int32_t addToContextMenu, const QString& programPath)
{
    // "--" keeps a program path that starts with "-" from reading as a switch.
    return {addToContextMenu != 0 ? QStringLiteral("--register") : QStringLiteral("--unregister"),
            QStringLiteral("--silent"), QStringLiteral("--"), programPath};
}

QStringList registrarQueryArguments(const QString& programPath)
{
    return {QStringLiteral("--query"), QStringLiteral("--silent"), QStringLiteral("--"), programPath};
}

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

namespace {

// farrowdeck-shellext beside the program, asked through the shell seam.
class ShellextRegistrar final : public forms::ContextMenuRegistrar {
public:
    ShellextRegistrar(Shell& shell, const QString& appFolder)
        : m_shell(shell),
          m_registrar(appFolder + QLatin1String(RegistrarFileName)),
          m_program(appFolder + QLatin1String(ProgramFileName))
    {
    }

    ContextMenuState query() override
    {
        if (!QFileInfo(m_registrar).isFile())
            return ContextMenuState::NoRegistrar;
        return contextMenuState(m_shell.runToEnd(m_registrar, registrarQueryArguments(m_program)));
    }

    void apply(bool add) override
    {
        if (!QFileInfo(m_registrar).isFile())
            throw PackError("Cannot find " + m_registrar.toStdString());
        if (!m_shell.startDetached(m_registrar, registrarArguments(add ? 1 : 0, m_program)))
            throw PackError("Cannot start " + m_registrar.toStdString());
    }

private:
    Shell& m_shell;
    QString m_registrar;
    QString m_program;
};

// The options window, created for one showing and freed after it.
class OptionWindow final : public forms::OptionDialog {
public:
    OptionWindow(Dialogs& dialogs, QWidget* owner) : m_dialogs(dialogs), m_owner(owner) {}

    bool show(forms::OptionFormState& state) override
    {
        const auto form = std::make_unique<TformOption>(m_owner);
        form->showEntries(state.entries);
        (state.system == StubSystem::Linux ? form->stubLinuxRadio : form->stubWindowsRadio)->setChecked(true);
        (state.strongEncryption ? form->strongRadio : form->classicRadio)->setChecked(true);
        if (m_dialogs.showOptions(*form) != TformOption::ResultOk)
            return false;
        state.contextMenuTicked = form->CheckBox1->isChecked();
        state.system = form->stubLinuxRadio->isChecked() ? StubSystem::Linux : StubSystem::Windows;
        state.strongEncryption = form->strongRadio->isChecked();
        return true;
    }

private:
    Dialogs& m_dialogs;
    QWidget* m_owner;
};

}  // namespace

void runOptionAction(Dialogs& dialogs, Shell& shell, QWidget* owner,
                     std::int32_t& addToContextMenu, StubSystem& stubSystem,
                     const std::function<void()>& save, const QString& appFolder, bool* strongEncryption)
{
    ShellextRegistrar registrar(shell, appFolder);
    OptionWindow window(dialogs, owner);
    forms::AppOptions options;
    options.AddToContextMenu = addToContextMenu;
    options.SelfExtractorRunsOn = stubSystem;
    options.StrongEncryption = strongEncryption && *strongEncryption;
    // The caller's choices change as the action changes them, before each save.
    const auto takeChoices = [&] {
        addToContextMenu = options.AddToContextMenu;
        stubSystem = options.SelfExtractorRunsOn;
        if (strongEncryption)
            *strongEncryption = options.StrongEncryption;
    };
    const auto saveChoices = [&] {
        takeChoices();
        save();
    };
    forms::optionActExecute(options, saveChoices, registrar, window);
    takeChoices();
}

}  // namespace farrowdeck
