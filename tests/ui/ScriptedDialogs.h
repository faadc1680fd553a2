#pragma once
// Dialogs answered from a script. Each expected dialog is one step, taken in
// order; a dialog that is not the next step, or steps left over at the end,
// fail the test (see FD_VERIFY_SCRIPT).

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "ui/Dialogs.h"

namespace farrowdeck::test {

class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Prompt, Question, Folder, Open, Summary, Error };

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
    // The error box with exactly this text.
    ScriptedDialogs& error(const QString& text, std::function<void()> check = {});

    int ShowMessageBeep(QWidget* parent, const QString& message, MessageKind kind,
                        MessageButtons buttons, std::uint32_t beepType) override;
    QString BrowseForFolder(QWidget* parent, const QString& title,
                            const QString& startFolder) override;
    QString OpenFile(QWidget* parent, const QString& lastChosen) override;
    int showSummary(TformInfo& summary) override;
    void showError(QWidget* parent, const QString& message) override;

    // Mismatches seen so far, and the steps not yet taken.
    const QStringList& failures() const { return m_failures; }
    int stepsLeft() const { return static_cast<int>(m_steps.size()); }
    // Everything the script saw, one line per dialog, for failure messages.
    QString transcript() const { return m_transcript.join(QLatin1Char('\n')); }

private:
    struct Step {
        Kind kind;
        QString text;    // prompt, question or error text; folder title
        QString start;   // folder and open dialogs
        QString chosen;  // folder and open dialogs
        int answer = 0;
        std::function<void()> check;
        std::function<void(TformInfo&)> summaryCheck;
    };

    // The next step when it is of `kind`; records a failure otherwise.
    std::optional<Step> take(Kind kind, const QString& seen);

    std::deque<Step> m_steps;
    QStringList m_failures;
    QStringList m_transcript;
};

}  // namespace farrowdeck::test

// Fails the test when the script saw a mismatch or has steps left.
#define FD_VERIFY_SCRIPT(dialogs)                                                              \
    do {                                                                                       \
        QVERIFY2((dialogs).failures().isEmpty(),                                               \
                 qPrintable((dialogs).failures().join('\n') + "\nseen:\n" +                   \
                            (dialogs).transcript()));                                          \
        QVERIFY2((dialogs).stepsLeft() == 0,                                                   \
                 qPrintable(QString::number((dialogs).stepsLeft()) +                           \
                            " scripted dialog(s) never shown; seen:\n" + (dialogs).transcript())); \
    } while (false)
