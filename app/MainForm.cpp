#include "app/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QShowEvent>
#include <QUrl>

#include "app/OptionHolder.h"
#include "app/Pictures.h"
#include "platform/File.h"
#include "farrowdeck/Version.h"
#include "support/PathPieces.h"
#include "ui/Dialogs.h"
#include "ui/Look.h"
#include "ui/AboutForm.h"
#include "ui/OptionRegistrar.h"
#include "ui/DesktopShell.h"
#include "ui/Texts.h"

namespace farrowdeck {
namespace {

constexpr Qt::WindowFlags MainWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                            Qt::WindowMinimizeButtonHint |
                                            Qt::WindowCloseButtonHint;

std::string withTrailingSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

TformMain::TformMain(Dialogs& dialogs, Shell& shell, QStringList arguments, std::string appFolder)
    : QMainWindow(nullptr, MainWindowFlags),
      m_dialogs(dialogs),
      m_shell(shell),
      m_arguments(std::move(arguments))
{
    m_job.appFolder = appFolder.empty() ? folderPart(platform::executablePath())
                                        : withTrailingSeparator(std::move(appFolder));
    FormCreate();
}

TformMain::~TformMain() = default;

void TformMain::FormCreate()
{
    m_option = std::make_unique<TVAppOption>();
    m_about = new TformAbout(this, m_shell);
    wireMenu();
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Farrowdeck ") + QLatin1String(Version));
    setFont(look::windowFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(look::size(forms::geometry::mainForm::client));
    look::setBackground(client, look::captionText());
    setCentralWidget(client);
    buildControls(client);
    buildMenu();
    // The window cannot be resized: its size is the client area and the menu.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(look::place(forms::geometry::mainForm::position));

    // Drops anywhere on the window reach dropFiles(); the edit boxes would
    // otherwise take a dropped file as text.
    setAcceptDrops(true);
    m_sink.clear();
    setWindowIcon(applicationIcon());
    fillPresets();
    m_option->Load();
}

void TformMain::wireMenu()
{
    const QString folder = fromNativePath(m_job.appFolder);
    menuHandlers.quickStart = [this, folder] { m_shell.openUrl(this, quickStartPage(folder)); };
    menuHandlers.option = [this, folder] {
        runOptionAction(m_dialogs, m_shell, this, m_option->AddToContextMenu,
                        m_option->SelfExtractorRunsOn, [this] { m_option->Save(); }, folder,
                        &m_option->StrongEncryption);
    };
    menuHandlers.products = [this] { m_shell.openUrl(this, m_option->productsPage()); };
    menuHandlers.about = [this] { m_about->exec(); };
}

void TformMain::fillPresets()
{
    // Row i is preset i: job preparation takes the selected row as the index.
    for (const std::string& text : forms::presetRows(numberSeparators(QLocale()))) {
        auto* row = new QListWidgetItem(QString::fromStdString(text));
        row->setSizeHint(QSize(0, forms::geometry::mainForm::RowHeight));
        spzList->addItem(row);
    }
}

void TformMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void TformMain::FormShow()
{
    // The argument is taken as it is; GO finds out whether it names a file.
    // A file: URI (as a file manager may hand it over) stands for its path.
    if (!m_arguments.isEmpty()) {
        const QString& argument = m_arguments.front();
        const QUrl uri(argument, QUrl::StrictMode);
        const bool fileUri = argument.startsWith(QLatin1String("file://")) && uri.isValid() && uri.isLocalFile();
        fnEdit->setText(fileUri ? uri.toLocalFile() : argument);
    }
    moveFocus(forms::startFocus(!m_arguments.isEmpty()));
}

int TformMain::selectedPresetIndex() const
{
    const QList<QListWidgetItem*> selected = spzList->selectedItems();
    return selected.isEmpty() ? -1 : spzList->row(selected.front());
}

void TformMain::customChkClick()
{
    const forms::FocusTarget focus = m_splitControls.customChkClick(customChk->isChecked());
    paintSplitControls();
    moveFocus(focus);
}

void TformMain::dontSplitChkClick()
{
    const forms::FocusTarget focus =
        m_splitControls.dontSplitChkClick(dontSplitChk->isChecked(), customChk->isChecked());
    paintSplitControls();
    spzList->update();
    moveFocus(focus);
}

void TformMain::paintSplitControls()
{
    const forms::SplitControls& state = m_splitControls.controls();
    // Disabling the group leaves its controls' own flags as they are.
    GroupBox1->setEnabled(state.groupEnabled);
    const auto apply = [](QWidget* control, const forms::ControlState& wanted, bool ownFlag) {
        if (ownFlag)
            control->setEnabled(wanted.enabled);
        switch (wanted.colour) {
        case forms::ControlColour::Background: break;  // the window's, as at start
        case forms::ControlColour::Window: look::paintControl(control, look::windowColour()); break;
        case forms::ControlColour::InactiveCaptionText: look::paintControl(control, look::inactiveCaptionText()); break;
        case forms::ControlColour::ButtonFace: look::paintControl(control, look::buttonFace()); break;
        }
    };
    apply(customChk, state.customChk, false);
    apply(spzList, state.spzList, true);
    apply(splitSizeEdit, state.splitSizeEdit, true);
    apply(unitCombo, state.unitCombo, true);
}

void TformMain::moveFocus(forms::FocusTarget target)
{
    switch (target) {
    case forms::FocusTarget::Unchanged: break;
    case forms::FocusTarget::FileName: fnEdit->setFocus(); break;
    case forms::FocusTarget::Password: passEdit->setFocus(); break;
    case forms::FocusTarget::SplitSizeEdit: splitSizeEdit->setFocus(); break;
    case forms::FocusTarget::PresetList: spzList->setFocus(); break;
    }
}

void TformMain::showPassChkClick()
{
    passEdit->setEchoMode(showPassChk->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TformMain::openBtnClick()
{
    // One open dialog for the life of the window: it starts at the file
    // chosen last.
    const QString chosen = m_dialogs.OpenFile(this, m_lastOpened);
    if (chosen.isEmpty())
        return;
    m_lastOpened = chosen;
    fnEdit->setText(chosen);
    passEdit->setFocus();
}

void TformMain::dropFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    // The path arrives whole, however long; it names exactly what was dropped.
    const QString path = urls.front().toLocalFile();
    if (!forms::takesDroppedPath(toNativePath(path)))
        return;
    fnEdit->setText(path);
    passEdit->setFocus();
}

void TformMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TformMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TformMain::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    dropFiles(event->mimeData()->urls());
}

void TformMain::runMenuHandler(const std::function<void()>& handler)
{
    if (handler)
        runGuarded(m_dialogs, this, handler);
}

void TformMain::quickstartActExecute()
{
    runMenuHandler(menuHandlers.quickStart);
}

void TformMain::optionActExecute()
{
    runMenuHandler(menuHandlers.option);
}

void TformMain::Products1Click()
{
    runMenuHandler(menuHandlers.products);
}

void TformMain::aboutActExecute()
{
    runMenuHandler(menuHandlers.about);
}

}  // namespace farrowdeck
