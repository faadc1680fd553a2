// What GO does (forms::goBtnClick, answered here through GoFace), the
// progress window it opens, and the "Option" action.

#include "forms/OptionAction.h"
#include "forms/ProgressProtocol.h"
#include "support/Wipe.h"
#include "forms/SummaryLines.h"
#include "win32app/ExplorerEntry.h"
#include "win32app/InfoForm.h"
#include "win32app/MainForm.h"
#include "win32app/Messages.h"
#include "win32app/OptionForm.h"
#include "win32app/ProgressForm.h"
#include "win32app/ShellDialogs.h"

namespace farrowdeck::win32app {

// Controls and options are read afresh on each click, so nothing from an earlier click carries
// over. The whole body runs inside guarded, so an exception from the job ends in an error box and
// the main window stays open.
void TformMain::goBtnClick()
{
    guarded(handle(), [this] {
        const NumberSeparators separators = windowsNumberSeparators();
        forms::GoSettings settings;
        settings.stubSystem = m_options.SelfExtractorRunsOn;
        settings.encrypt = m_options.StrongEncryption;
        settings.separators = separators;
        // The separators are captured by value because the reader is stored in settings and must
        // not depend on this local. The typed size is thus read with the same separators that
        // settings carries.
        settings.readNumber = [separators](const std::string& text) {
            return forms::readDecimalNumber(text, separators);
        };
        forms::goBtnClick(m_job, inputs(), settings, *this);
    });
}

forms::MainFormInputs TformMain::inputs() const
{
    forms::MainFormInputs inputs;
    inputs.fileName = utf8(windowText(control(fnEdit)));
    inputs.password = passwordText();
    inputs.dontSplit = isChecked(control(dontSplitChk));
    inputs.custom = isChecked(control(customChk));
    inputs.splitSizeText = utf8(windowText(control(splitSizeEdit)));
    inputs.unitIndex = static_cast<int>(SendMessageW(control(unitCombo), CB_GETCURSEL, 0, 0));
    const LRESULT row = SendMessageW(control(spzList), LB_GETCURSEL, 0, 0);
    // With no row selected the list box answers LB_ERR, which is passed on as -1. The combo box
    // above needs no such step, because CB_ERR is itself -1.
    inputs.presetIndex = row == LB_ERR ? -1 : static_cast<int>(row);
    return inputs;
}

void TformMain::prompt(const std::string& message, forms::FocusTarget focus)
{
    showMessageBeep(handle(), message, MessageKind::Information, forms::PromptBeep);
    moveFocus(focus);
}

bool TformMain::confirmSummary(const forms::SummaryLines& summary)
{
    TformInfo window(handle());
    window.show(summary);
    // Closing the summary with a result other than OK counts as a refusal.
    return window.showModal() == ResultOk;
}

std::string TformMain::chooseFolder(const std::string& title, const std::string& startFolder)
{
    return utf8(win32app::chooseFolder(handle(), wide(title), wide(startFolder)));
}

bool TformMain::askYesNo(const std::string& question)
{
    return showMessageBeep(handle(), question, MessageKind::Confirmation, forms::QuestionBeep) == IDYES;
}

void TformMain::launchRun(SplitJob& job)
{
    TformProgress window(handle(), job);
    // The password is read when the run starts, from the box; the windows
    // in front of the main window have kept it from changing since GO
    // measured it.
    const forms::RunBinding binding(job, m_sink, window.protocol,
                                    [&] {
                                        std::string password = passwordText();
                                        const WipeOnExit wiped(password);
                                        forms::goSplit(job, password, m_sink, window);
                                    });
    window.showModal();
}

void TformMain::optionActExecute()
{
    ExplorerEntry entry(handle(), m_job.appFolder);
    OptionWindowDialog dialog(handle());
    // The save lambda reads m_options when it is called, not when it is made, so it stores the
    // values the action has put there by then.
    forms::optionActExecute(m_options, [this] { forms::saveOptions(m_options, m_store); }, entry, dialog);
}

}  // namespace farrowdeck::win32app
