// Job preparation (what GO does) and the run that the progress window starts.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

#include "app/MainForm.h"
#include "archive/ArchiveError.h"
#include "archive/JobRules.h"
#include "archive/SplitRun.h"
#include "platform/File.h"
#include "support/FileRoutines.h"
#include "support/PathPieces.h"
#include "ui/Dialogs.h"
#include "ui/InfoForm.h"
#include "ui/ProgressForm.h"
#include "ui/Texts.h"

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

void TformMain::prepareJob()
{
    // The checks run in this order, and the first that fails ends the job.
    const QString fileName = fnEdit->text();
    if (fileName.isEmpty())
        return prompt(QStringLiteral("Please fill file name"), fnEdit);
    if (!FileExistsNotDir(toNativePath(fileName)))
        throw ArchiveError("File not found : " + fileName.toStdString());
    m_job.cryptOnly = dontSplitChk->isChecked();
    if (m_job.cryptOnly && passEdit->text().isEmpty())
        return prompt(QStringLiteral("Please fill password"), passEdit);
    if (!m_job.cryptOnly && !readSplitSize())
        return;
    if (!confirmSummary())
        return;
    if (!chooseOutput())
        return;
    launchRun();
}

bool TformMain::readSplitSize()
{
    if (customChk->isChecked()) {
        const QString text = splitSizeEdit->text();
        if (text.isEmpty()) {
            prompt(QStringLiteral("Please fill split size"), splitSizeEdit);
            return false;
        }
        m_job.splitSize =
            customSplitSize(parseSizeNumber(text), static_cast<SizeUnit>(unitCombo->currentIndex()));
        return true;
    }
    const int row = selectedPresetIndex();
    if (row < 0) {
        prompt(QStringLiteral("Please select split size"), spzList);
        return false;
    }
    m_job.splitSize = SplitSizePresets[static_cast<std::size_t>(row)];
    return true;
}

bool TformMain::confirmSummary()
{
    const auto summary = std::make_unique<TformInfo>(this);
    // The run writes the same password; the header measured here is the
    // one it writes.
    fillJobFigures(m_job, toNativePath(fnEdit->text()), passEdit->text().toStdString());
    summary->stubSzLbl->setText(sizeText(m_job.headerSize));
    summary->fzLbl->setText(sizeText(m_job.fileSize));
    if (m_job.cryptOnly) {
        summary->splitLbl->setText(QStringLiteral("Do not split, crypt only"));
    } else {
        summary->splitSzLbl->setText(sizeText(m_job.splitSize));
        summary->fileNumLbl->setText(QString::number(m_job.partCount) +
                                     QStringLiteral(" files will be created"));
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

        const std::string clash = setFileThatIsSource(m_job);
        if (!clash.empty()) {
            prompt(fromNativePath(clash) +
                       QStringLiteral(" is the source file itself.\rPlease choose another folder."),
                   nullptr);
            continue;
        }
        if (!FileExistsNotDir(m_job.outputPath))
            return true;
        const int answer = m_dialogs.ShowMessageBeep(
            this, fromNativePath(m_job.outputPath) + QStringLiteral(" already exist\roverwrite ?"),
            MessageKind::Confirmation, MessageButtons::YesNo, QuestionBeep);
        if (answer == DialogResult::Yes) {
            // A file that cannot be removed is met, and reported, by the run.
            std::error_code ignored;
            platform::removeFile(m_job.outputPath, ignored);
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
