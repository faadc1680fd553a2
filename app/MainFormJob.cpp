// Job preparation (what GO does) and the run that the progress window
// starts. The sequence and its rules are forms/GoSequence's; this file
// answers its questions with this window's controls and dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

#include "app/OptionHolder.h"
#include "app/MainForm.h"
#include "forms/GoSequence.h"
#include "forms/ProgressProtocol.h"
#include "pack/SplitRun.h"
#include "support/Wipe.h"
#include "ui/Dialogs.h"
#include "ui/InfoForm.h"
#include "ui/ProgressForm.h"
#include "ui/Texts.h"

namespace farrowdeck {
namespace {

// The custom size as typed, in the user's number format.
std::optional<long double> readLocaleNumber(const std::string& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(QString::fromStdString(text), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

// GO's questions, answered by this window: its prompts and focus, the
// summary window, the folder chooser, the question before replacing, and
// the progress window.
class WindowGoFace final : public forms::GoFace {
public:
    explicit WindowGoFace(TformMain& form) : m_form(form) {}

    void prompt(const std::string& message, forms::FocusTarget focus) override
    {
        m_form.prompt(fromNativePath(message), focus);
    }

    bool confirmSummary(const forms::SummaryLines& summary) override
    {
        const auto window = std::make_unique<TformInfo>(&m_form);
        window->showSummary(summary);
        return m_form.m_dialogs.showSummary(*window) == DialogResult::Ok;
    }

    std::string chooseFolder(const std::string& title, const std::string& startFolder) override
    {
        const QString folder = m_form.m_dialogs.BrowseForFolder(&m_form, QString::fromUtf8(title),
                                                                fromNativePath(startFolder));
        return folder.isEmpty() ? std::string() : toNativePath(folder);
    }

    bool askYesNo(const std::string& question) override
    {
        return m_form.m_dialogs.ShowMessageBeep(&m_form, fromNativePath(question), MessageKind::Confirmation,
                                                MessageButtons::YesNo, QuestionBeep) == DialogResult::Yes;
    }

    void launchRun(SplitJob& job) override
    {
        const auto progress = std::make_unique<TformProgress>(&m_form, job, m_form.m_dialogs);
        const forms::RunBinding binding(job, m_form.m_sink, progress->protocol(), [this] { m_form.goSplit(); });
        progress->exec();
    }

private:
    TformMain& m_form;
};

void TformMain::goBtnClick()
{
    runGuarded(m_dialogs, this, [this] {
        forms::MainFormInputs inputs;
        inputs.fileName = toNativePath(fnEdit->text());
        inputs.password = passEdit->text().toStdString();
        inputs.dontSplit = dontSplitChk->isChecked();
        inputs.custom = customChk->isChecked();
        inputs.splitSizeText = splitSizeEdit->text().toStdString();
        inputs.unitIndex = unitCombo->currentIndex();
        inputs.presetIndex = selectedPresetIndex();
        forms::GoSettings settings;
        settings.stubSystem = m_option->SelfExtractorRunsOn;
        settings.encrypt = m_option->StrongEncryption;
        settings.separators = numberSeparators(QLocale());
        settings.readNumber = readLocaleNumber;
        WindowGoFace face(*this);
        forms::goBtnClick(m_job, inputs, settings, face);
    });
}

void TformMain::prompt(const QString& message, forms::FocusTarget focus)
{
    m_dialogs.ShowMessageBeep(this, message, MessageKind::Information, MessageButtons::Ok, PromptBeep);
    moveFocus(focus);
}

void TformMain::goSplit()
{
    // The password is read now, from the box; the windows in front of the
    // main window have kept it from changing since preparation measured it.
    std::string password = passEdit->text().toStdString();
    const WipeOnExit wiped(password);
    runSplitJob(m_job, password, m_sink, [] { QCoreApplication::processEvents(); });
}

}  // namespace farrowdeck
