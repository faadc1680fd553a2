#pragma once
// Every modal dialog that job preparation and the windows open goes through
// Dialogs: the message box with its beep, the folder chooser, the open
// dialog, the summary window, the options window and the error box. The
// program uses QtDialogs; tests hand in scripted answers instead of a
// person.

#include <QString>

#include <cstdint>
#include <exception>

#include "forms/ErrorText.h"
#include "forms/GoSequence.h"
#include "ui/DialogResult.h"

class QWidget;

namespace farrowdeck {

class TformInfo;
class TformOption;


enum class MessageKind {
    Information,   // title "Information", information icon
    Confirmation,  // title "Confirm", question-mark icon
};

enum class MessageButtons {
    Ok,     // OK answers Enter and Esc
    YesNo,  // Yes answers Enter, No answers Esc
};

// The beeps that go with the two kinds of message, and the caption of the
// error box, as every face has them.
using forms::ApplicationTitle;
using forms::PromptBeep;
using forms::QuestionBeep;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Beeps, shows `message` and returns the code of the button that closed
    // the box (DialogResult). A "\r" in the message starts a new line.
    virtual int ShowMessageBeep(QWidget* parent, const QString& message, MessageKind kind,
                                MessageButtons buttons, std::uint32_t beepType) = 0;

    // Lets the user choose a folder, starting at `startFolder` (the chooser's
    // own choice when empty). Returns the folder without a trailing "/"
    // (the root keeps its "/"), or an empty text when the user cancelled.
    virtual QString BrowseForFolder(QWidget* parent, const QString& title,
                                    const QString& startFolder) = 0;

    // The open dialog for any file, starting at `lastChosen`. Returns the
    // chosen file's full path, or an empty text when the user cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& lastChosen) = 0;

    // Shows the filled-in summary window modally; returns DialogResult::Ok or
    // DialogResult::Cancel.
    virtual int showSummary(TformInfo& summary) = 0;

    // Shows the filled-in options window modally; returns
    // TformOption::ResultOk or TformOption::ResultCancel.
    virtual int showOptions(TformOption& options) = 0;

    // The error box: caption "Farrowdeck", error icon, OK.
    virtual void showError(QWidget* parent, const QString& message) = 0;
};

// The dialogs the program shows to a person.
class QtDialogs final : public Dialogs {
public:
    int ShowMessageBeep(QWidget* parent, const QString& message, MessageKind kind,
                        MessageButtons buttons, std::uint32_t beepType) override;
    QString BrowseForFolder(QWidget* parent, const QString& title,
                            const QString& startFolder) override;
    QString OpenFile(QWidget* parent, const QString& lastChosen) override;
    int showSummary(TformInfo& summary) override;
    int showOptions(TformOption& options) override;
    void showError(QWidget* parent, const QString& message) override;
};

// The text of the error box for a failure's message: a "." is added when the
// last character has a code above that of "." (a letter or a digit, say).
QString errorBoxText(const QString& message);

// The program's messages separate lines with "\r"; message boxes want "\n".
QString displayLines(const QString& message);

// Shows `message` in the error box, with the "." rule applied.
void showErrorBox(Dialogs& dialogs, QWidget* parent, const QString& message);

// Runs `body` and shows whatever it raises in the error box, then goes on:
// a handler's failure must never travel through Qt's event dispatch.
template <typename Body>
void runGuarded(Dialogs& dialogs, QWidget* parent, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        showErrorBox(dialogs, parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorBox(dialogs, parent, QStringLiteral("Unexpected failure"));
    }
}

}  // namespace farrowdeck
