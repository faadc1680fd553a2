// Job preparation (what GO does), the run that the progress window starts,
// and the "Option" action.

#include <cstdlib>
#include <memory>

#include "format/ChecksumLine.h"
#include "format/SetNames.h"
#include "pack/ArchiveError.h"
#include "pack/JobPreparation.h"
#include "pack/JobRules.h"
#include "pack/SplitRun.h"
#include "support/PathPieces.h"
#include "win32app/InfoForm.h"
#include "win32app/MainForm.h"
#include "win32app/Messages.h"
#include "win32app/OptionForm.h"
#include "win32app/ProgressForm.h"
#include "win32app/Shell.h"

namespace farrowdeck::win32app {
namespace {

// The custom size as typed, in the user's number format: blanks around it
// are ignored, group separators are not accepted.
long double parseSizeNumber(const std::string& text)
{
    const NumberSeparators separators = windowsNumberSeparators();
    std::string plain;
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    bool valid = first != std::string::npos;
    for (std::size_t i = first; valid && i <= last; ++i) {
        if (text.compare(i, separators.decimal.size(), separators.decimal) == 0) {
            plain += '.';
            i += separators.decimal.size() - 1;
        } else if (text[i] == '.' || text[i] == ',' || static_cast<unsigned char>(text[i]) >= 0x80) {
            valid = false;
        } else {
            plain += text[i];
        }
    }
    char* end = nullptr;
    const long double value = valid ? std::strtold(plain.c_str(), &end) : 0;
    if (!valid || end == plain.c_str() || *end != '\0')
        throw ArchiveError("'" + text + "' is not a valid floating point value");
    return value;
}

// The split size as the window holds it: a preset row, or the custom size.
class WindowSplitSize : public SplitSizeInput {
public:
    WindowSplitSize(bool custom, std::string text, int unit, int row)
        : m_custom(custom), m_text(std::move(text)), m_unit(unit), m_row(row)
    {
    }

    std::int64_t read(InputPrompt& prompt) const override
    {
        if (m_custom) {
            if (m_text.empty()) {
                prompt = InputPrompt::FillSplitSize;
                return 0;
            }
            return customSplitSize(parseSizeNumber(m_text), static_cast<SizeUnit>(m_unit));
        }
        if (m_row < 0) {
            prompt = InputPrompt::SelectSplitSize;
            return 0;
        }
        return SplitSizePresets[static_cast<std::size_t>(m_row)];
    }

private:
    bool m_custom;
    std::string m_text;
    int m_unit;
    int m_row;
};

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
    guarded(handle(), [this] { prepareJob(); });
}

void TformMain::prompt(const std::string& message, int focus)
{
    showMessageBeep(handle(), message, MessageKind::Information, PromptBeep);
    if (focus != 0)
        SetFocus(control(focus));
}

void TformMain::prepareJob()
{
    const auto row = SendMessageW(control(spzList), LB_GETCURSEL, 0, 0);
    const WindowSplitSize splitSize(isChecked(control(customChk)), utf8(windowText(control(splitSizeEdit))),
                                    static_cast<int>(SendMessageW(control(unitCombo), CB_GETCURSEL, 0, 0)),
                                    row == LB_ERR ? -1 : static_cast<int>(row));
    JobInputs inputs;
    inputs.sourcePath = utf8(windowText(control(fnEdit)));
    inputs.cryptOnly = isChecked(control(dontSplitChk));
    inputs.passwordEmpty = GetWindowTextLengthW(control(passEdit)) == 0;
    inputs.splitSize = &splitSize;
    switch (const InputPrompt problem = checkJobInputs(m_job, inputs)) {
    case InputPrompt::None:
        break;
    case InputPrompt::FillFileName:
        return prompt(promptText(problem), fnEdit);
    case InputPrompt::FillPassword:
        return prompt(promptText(problem), passEdit);
    case InputPrompt::FillSplitSize:
        return prompt(promptText(problem), splitSizeEdit);
    case InputPrompt::SelectSplitSize:
        return prompt(promptText(problem), spzList);
    }
    if (!confirmSummary())
        return;
    if (!chooseOutput())
        return;
    launchRun();
}

bool TformMain::confirmSummary()
{
    const NumberSeparators separators = windowsNumberSeparators();
    // The program ships the Windows stub; the header measured here is the
    // one the run writes (it reads the same password box).
    m_job.stubSystem = StubSystem::Windows;
    fillJobFigures(m_job, utf8(windowText(control(fnEdit))), passwordText());
    TformInfo summary(handle());
    summary.setText(TformInfo::stubSzLbl, FormatFileSize(m_job.headerSize, separators));
    summary.setText(TformInfo::systemLbl, "The set runs on Windows");
    summary.setText(TformInfo::fzLbl, FormatFileSize(m_job.fileSize, separators));
    if (m_job.cryptOnly) {
        summary.setText(TformInfo::splitLbl, "Do not split, crypt only");
    } else {
        summary.setText(TformInfo::splitSzLbl, FormatFileSize(m_job.splitSize, separators));
        summary.setText(TformInfo::fileNumLbl, std::to_string(m_job.partCount) + " files will be created");
    }
    if (m_job.writeChecksums) {
        // The file's name as the set will carry it: file 0 is <baseName>.exe.
        const std::string file0 = m_job.baseName + format::ProgramExtension;
        std::string checksums(file0.size() + sizeof format::ChecksumExtension, '\0');
        const std::size_t stem = format::stemLength(file0.c_str(), file0.size());
        checksums.resize(static_cast<std::size_t>(std::max(
            0, format::checksumFilePath(checksums.data(), checksums.size(), file0.substr(0, stem).c_str()))));
        summary.setText(TformInfo::checksumLbl, "Plus the checksum file " + checksums);
    }
    return summary.showModal() == ResultOk;
}

bool TformMain::chooseOutput()
{
    // Every pass starts at the source's folder, also after a "No".
    const std::wstring startFolder = wide(folderPart(m_job.sourcePath));
    for (;;) {
        const std::wstring folder = chooseFolder(handle(), L"Split to :", startFolder);
        if (folder.empty())
            return false;
        m_job.outputPath = outputPathFor(utf8(folder), m_job.baseName);
        m_job.replaceExisting = false;

        const OutputCheck check = checkOutput(m_job);
        if (!check.guarded.path.empty()) {
            prompt(check.guarded.path + " " + check.guarded.reason + ".\rPlease choose another folder.", 0);
            continue;
        }
        if (check.existing.empty())
            return true;
        if (showMessageBeep(handle(), replaceQuestion(m_job, check.existing), MessageKind::Confirmation,
                            QuestionBeep) == IDYES) {
            // Nothing is removed now: the run replaces these files only once
            // the new set is complete.
            m_job.replaceExisting = true;
            return true;
        }
    }
}

void TformMain::launchRun()
{
    TformProgress progress(handle(), m_job);
    TformProgress* const window = &progress;
    const SinkBinding binding(m_sink);
    m_sink.onProgress = [window](std::int32_t percent) { window->changeProgress(percent); };
    m_sink.onOperation = [window](const std::string& text) { window->changeOperation(text); };
    m_sink.onFinish = [window] { window->finish(); };
    window->onStart = [this] { goSplit(); };
    m_job.cancelRequested = false;
    window->showModal();
}

void TformMain::goSplit()
{
    // The password is read now, from the box; the windows in front of the
    // main window have kept it from changing since preparation measured it.
    runSplitJob(m_job, passwordText(), m_sink, [] { pumpMessages(); });
}

void TformMain::optionActExecute()
{
    TformOption form(handle());
    form.setContextMenuTicked(m_option->AddToContextMenu != 0);
    if (form.showModal() != ResultOk)
        return;
    m_option->AddToContextMenu = form.contextMenuTicked() ? 1 : 0;
    m_option->Save();
    startRegistrar(handle(), m_option->AddToContextMenu != 0, m_job.appFolder + "Farrowdeck.dll");
}

}  // namespace farrowdeck::win32app
