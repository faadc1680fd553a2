#pragma once
// Dialogs answered from a script. Each expected dialog is one step, taken in
// order; a dialog that is not the next step, or steps left over at the end,
// fail the test (see FD_VERIFY_SCRIPT).

#include <QString>

#include <functional>

#include "StepScript.h"
#include "ui/Dialogs.h"

namespace farrowdeck::test {

// One expected dialog.
struct DialogStep {
    enum class Kind { Prompt, Question, Folder, Open, Summary, Options, Error };
    static const char* name(Kind kind);

    Kind kind;
    QString text;    // prompt, question or error text; folder title
    QString start;   // folder and open dialogs
    QString chosen;  // folder and open dialogs
    int answer = 0;
    std::function<void()> check;
    std::function<void(TformInfo&)> summaryCheck;
    std::function<void(TformOption&)> optionsAct;
};

class ScriptedDialogs final : public Dialogs, public StepScript<DialogStep> {
public:
    // An information prompt (OK, prompt beep) with exactly this text.
    ScriptedDialogs& prompt(const QString& text, std::function<void()> check = {});
    // The overwrite question (Yes/No, question beep), answered with `answer`.
    ScriptedDialogs& question(const QString& text, int answer, std::function<void()> check = {});
    // The folder chooser with this title and start folder, answered with
    // `chosen` (empty: cancelled).
    ScriptedDialogs& folder(const QString& title, const QString& startFolder, const QString& chosen,
                            std::function<void()> check = {});
    // The open dialog, expected to start at `lastChosen`.
    ScriptedDialogs& open(const QString& lastChosen, const QString& chosen);
    // The summary window, answered with `answer` after `check` has looked at it.
    ScriptedDialogs& summary(int answer, std::function<void(TformInfo&)> check = {});
    // The options window, answered with `answer` (TformOption::ResultOk or
    // ResultCancel) after `act` has looked at it and perhaps changed it.
    ScriptedDialogs& options(int answer, std::function<void(TformOption&)> act = {});
    // The error box with exactly this text.
    ScriptedDialogs& error(const QString& text, std::function<void()> check = {});

    int ShowMessageBeep(QWidget* parent, const QString& message, MessageKind kind,
                        MessageButtons buttons, std::uint32_t beepType) override;
    QString BrowseForFolder(QWidget* parent, const QString& title,
                            const QString& startFolder) override;
    QString OpenFile(QWidget* parent, const QString& lastChosen) override;
    int showSummary(TformInfo& summary) override;
    int showOptions(TformOption& options) override;
    void showError(QWidget* parent, const QString& message) override;
};

}  // namespace farrowdeck::test
