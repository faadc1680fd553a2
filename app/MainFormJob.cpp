// Job preparation (what GO does) and the run that the progress window starts.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

#include "app/AppOption.h"
#include "app/MainForm.h"
#include "pack/ArchiveError.h"
#include "pack/JobPreparation.h"
#include "pack/JobRules.h"
#include "format/ChecksumLine.h"
#include "pack/SplitRun.h"
#include "platform/File.h"
#include "support/FileRoutines.h"
#include "support/PathPieces.h"
#include "ui/Dialogs.h"
#include "ui/InfoForm.h"
#include "ui/ProgressForm.h"
#include "ui/Texts.h"
#include "format/SetNames.h"

namespace farrowdeck {
namespace {

// The custom size as typed, in the user's number format.
long double parseSizeNumber(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok)
        throw ArchiveError("'" + text.toStdString() + "' is not a valid floating point value");
    return value;
}

// Unbinds the progress sink when the progress window goes, so nothing can
// call into a freed window.
class SinkBinding {
public:
    explicit SinkBinding(ProgressSink& sink) : m_sink(sink) {}
    ~SinkBinding() { m_sink.clear(); }
    SinkBinding(const SinkBinding&) = delete;
    SinkBinding& operator=(const SinkBinding&) = delete;

private:
    ProgressSink& m_sink;
};

}  // namespace

void TformMain::goBtnClick()
{
    runGuarded(m_dialogs, this, [this] { prepareJob(); });
}

void TformMain::prompt(const QString& message, QWidget* focus)
{
    m_dialogs.ShowMessageBeep(this, message, MessageKind::Information, MessageButtons::Ok,
                              PromptBeep);
    if (focus != nullptr)
        focus->setFocus();
}

// The split size as the window holds it: a preset row, or the custom size
// in the user's number format.
class WindowSplitSize : public SplitSizeInput {
public:
    explicit WindowSplitSize(const TformMain& form) : m_form(form) {}

    std::int64_t read(InputPrompt& prompt) const override
    {
        if (m_form.customChk->isChecked()) {
            const QString text = m_form.splitSizeEdit->text();
            if (text.isEmpty()) {
                prompt = InputPrompt::FillSplitSize;
                return 0;
            }
            return customSplitSize(parseSizeNumber(text),
                                   static_cast<SizeUnit>(m_form.unitCombo->currentIndex()));
        }
        const int row = m_form.selectedPresetIndex();
        if (row < 0) {
            prompt = InputPrompt::SelectSplitSize;
            return 0;
        }
        return SplitSizePresets[static_cast<std::size_t>(row)];
    }

private:
    const TformMain& m_form;
};

void TformMain::prepareJob()
{
    const WindowSplitSize splitSize(*this);
    JobInputs inputs;
    inputs.sourcePath = fnEdit->text().isEmpty() ? std::string() : toNativePath(fnEdit->text());
    inputs.cryptOnly = dontSplitChk->isChecked();
    inputs.passwordEmpty = passEdit->text().isEmpty();
    inputs.encrypt = m_option->StrongEncryption;
    inputs.splitSize = &splitSize;
    switch (const InputPrompt problem = checkJobInputs(m_job, inputs)) {
    case InputPrompt::None:
        break;
    case InputPrompt::FillFileName:
        return prompt(QString::fromUtf8(promptText(problem)), fnEdit);
    case InputPrompt::FillPassword:
        return prompt(QString::fromUtf8(promptText(problem)), passEdit);
    case InputPrompt::FillSplitSize:
        return prompt(QString::fromUtf8(promptText(problem)), splitSizeEdit);
    case InputPrompt::SelectSplitSize:
        return prompt(QString::fromUtf8(promptText(problem)), spzList);
    }
    if (!confirmSummary())
        return;
    if (!chooseOutput())
        return;
    launchRun();
}

bool TformMain::confirmSummary()
{
    const auto summary = std::make_unique<TformInfo>(this);
    // The run writes the same password; the header measured here is the
    // one it writes.
    // The chosen stub is the one measured, shown and copied.
    m_job.stubSystem = m_option->SelfExtractorRunsOn;
    m_job.encrypt = m_option->StrongEncryption;
    fillJobFigures(m_job, toNativePath(fnEdit->text()), passEdit->text().toStdString());
    summary->stubSzLbl->setText(sizeText(m_job.headerSize));
    summary->systemLbl->setText(m_job.stubSystem == StubSystem::Linux ? QStringLiteral("The set runs on Linux")
                                                                      : QStringLiteral("The set runs on Windows"));
    summary->fzLbl->setText(sizeText(m_job.fileSize));
    summary->protectionLbl->setText(m_job.encrypt ? QStringLiteral("Password: strong encryption")
                                                  : QStringLiteral("Password: classic scrambling"));
    if (m_job.cryptOnly) {
        summary->splitLbl->setText(QStringLiteral("Do not split, crypt only"));
    } else {
        summary->splitSzLbl->setText(sizeText(m_job.splitSize));
        summary->fileNumLbl->setText(QString::number(m_job.partCount) +
                                     QStringLiteral(" files will be created"));
    }
    if (m_job.writeChecksums) {
        // The file's name as the set will carry it: file 0 is <baseName>.exe.
        const std::string file0 = m_job.baseName + format::ProgramExtension;
        std::string checksums(file0.size() + sizeof format::ChecksumExtension, '\0');
        const std::size_t stem = format::stemLength(file0.c_str(), file0.size());
        checksums.resize(static_cast<std::size_t>(std::max(0, format::checksumFilePath(
            checksums.data(), checksums.size(), file0.substr(0, stem).c_str()))));
        summary->checksumLbl->setText(QStringLiteral("Plus the checksum file ") + fromNativePath(checksums));
    }
    return m_dialogs.showSummary(*summary) == DialogResult::Ok;
}

bool TformMain::chooseOutput()
{
    // Every pass starts at the source's folder, also after a "No".
    const QString startFolder = fromNativePath(folderPart(m_job.sourcePath));
    for (;;) {
        const QString folder =
            m_dialogs.BrowseForFolder(this, QStringLiteral("Split to :"), startFolder);
        if (folder.isEmpty())
            return false;
        m_job.outputPath = outputPathFor(toNativePath(folder), m_job.baseName);
        m_job.replaceExisting = false;

        const OutputCheck check = checkOutput(m_job);
        if (!check.guarded.path.empty()) {
            prompt(fromNativePath(check.guarded.path) + QStringLiteral(" ") +
                       QString::fromStdString(check.guarded.reason) +
                       QStringLiteral(".\rPlease choose another folder."),
                   nullptr);
            continue;
        }
        if (check.existing.empty())
            return true;
        const int answer = m_dialogs.ShowMessageBeep(
            this, fromNativePath(replaceQuestion(m_job, check.existing)), MessageKind::Confirmation,
            MessageButtons::YesNo, QuestionBeep);
        if (answer == DialogResult::Yes) {
            // Nothing is removed now: the run replaces these files only once
            // the new set is complete.
            m_job.replaceExisting = true;
            return true;
        }
    }
}

void TformMain::launchRun()
{
    const auto progress = std::make_unique<TformProgress>(this, m_job, m_dialogs);
    TformProgress* const window = progress.get();
    const SinkBinding binding(m_sink);
    m_sink.onProgress = [window](std::int32_t percent) { window->changeProgress(percent); };
    m_sink.onOperation = [window](const std::string& text) {
        window->changeOperation(fromNativePath(text));
    };
    m_sink.onFinish = [window] { window->finish(); };
    window->onStart = [this] { goSplit(); };
    m_job.cancelRequested = false;
    window->exec();
}

void TformMain::goSplit()
{
    // The password is read now, from the box; the windows in front of the
    // main window have kept it from changing since preparation measured it.
    runSplitJob(m_job, passEdit->text().toStdString(), m_sink,
                [] { QCoreApplication::processEvents(); });
}

}  // namespace farrowdeck
