/*
 * Plays the user's side of the dialogs. The builder methods queue one DialogStep each; the
 * overrides take the front step, compare the request with it, run its callback if there is one and
 * hand back the scripted answer. Mismatches are recorded rather than asserted, so the calling code
 * runs on to its end, and the test has to check the script afterwards with FD_VERIFY_SCRIPT.
 */
#include "ScriptedDialogs.h"

#include "ui/OptionForm.h"

namespace farrowdeck::test {
namespace {

QString quoted(const QString& text)
{
    QString shown = text;
    // Makes a carriage return visible in failure messages; a line feed stays a real line break.
    // The text "a\r\nb" therefore prints as a\r, then b on the next line.
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

}  // namespace

const char* DialogStep::name(Kind kind)
{
    switch (kind) {
    case Kind::Prompt: return "prompt";
    case Kind::Question: return "question";
    case Kind::Folder: return "folder chooser";
    case Kind::Open: return "open dialog";
    case Kind::Summary: return "summary";
    case Kind::Options: return "options window";
    case Kind::Error: return "error box";
    }
    return "?";
}

ScriptedDialogs& ScriptedDialogs::prompt(const QString& text, std::function<void()> check)
{
    // DialogStep is filled by position: kind, text, start, chosen, answer, check, summaryCheck,
    // optionsAct. A field added in the middle of the struct shifts the values in every builder
    // here.
    expect({Kind::Prompt, text, {}, {}, DialogResult::Ok, std::move(check), {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::question(const QString& text, int answer,
                                           std::function<void()> check)
{
    expect({Kind::Question, text, {}, {}, answer, std::move(check), {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::folder(const QString& title, const QString& startFolder,
                                         const QString& chosen, std::function<void()> check)
{
    expect({Kind::Folder, title, startFolder, chosen, 0, std::move(check), {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::open(const QString& lastChosen, const QString& chosen)
{
    // The open dialog has no scripted title or check; OpenFile compares only the start value.
    expect({Kind::Open, {}, lastChosen, chosen, 0, {}, {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::summary(int answer, std::function<void(TformInfo&)> check)
{
    expect({Kind::Summary, {}, {}, {}, answer, {}, std::move(check), {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::options(int answer, std::function<void(TformOption&)> act)
{
    expect({Kind::Options, {}, {}, {}, answer, {}, {}, std::move(act)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::error(const QString& text, std::function<void()> check)
{
    expect({Kind::Error, text, {}, {}, 0, std::move(check), {}, {}});
    return *this;
}

int ScriptedDialogs::ShowMessageBeep(QWidget*, const QString& message, MessageKind kind,
                                     MessageButtons buttons, std::uint32_t beepType)
{
    const bool isQuestion = kind == MessageKind::Confirmation;
    // Confirmation is matched with a question step, every other message kind with a prompt step.
    const std::optional<DialogStep> step =
        take(isQuestion ? Kind::Question : Kind::Prompt, quoted(message));
    // Without a matching step: the answer that ends the job.
    if (!step)
        return isQuestion ? DialogResult::No : DialogResult::Ok;
    // The step is already taken, so a wrong text still gets the scripted answer and the later
    // steps stay in line.
    if (step->text != message)
        fail(QStringLiteral("expected message %1, got %2").arg(quoted(step->text), quoted(message)));
    const bool wellFormed =
        isQuestion ? buttons == MessageButtons::YesNo && beepType == QuestionBeep
                   : buttons == MessageButtons::Ok && beepType == PromptBeep;
    if (!wellFormed)
        fail(QStringLiteral("wrong buttons or beep for %1").arg(quoted(message)));
    // Runs while the caller still waits for its answer, so the check sees the state in the middle
    // of the job. The step was moved out of the queue, so a check may add further steps.
    if (step->check)
        step->check();
    return step->answer;
}

QString ScriptedDialogs::BrowseForFolder(QWidget*, const QString& title, const QString& startFolder)
{
    const std::optional<DialogStep> step =
        take(Kind::Folder, quoted(title) + QStringLiteral(" at ") + quoted(startFolder));
    // Empty is also what a scripted cancel returns; only the recorded failure tells the two apart.
    if (!step)
        return {};
    if (step->text != title || step->start != startFolder)
        fail(QStringLiteral("expected chooser %1 at %2, got %3 at %4")
                 .arg(quoted(step->text), quoted(step->start), quoted(title), quoted(startFolder)));
    if (step->check)
        step->check();
    return step->chosen;
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString& lastChosen)
{
    const std::optional<DialogStep> step = take(Kind::Open, quoted(lastChosen));
    if (!step)
        return {};
    if (step->start != lastChosen)
        fail(QStringLiteral("expected the open dialog at %1, got %2")
                 .arg(quoted(step->start), quoted(lastChosen)));
    return step->chosen;
}

int ScriptedDialogs::showSummary(TformInfo& summary)
{
    // No text to report here, so the transcript line holds just the kind.
    const std::optional<DialogStep> step = take(Kind::Summary, {});
    if (!step)
        return DialogResult::Cancel;
    if (step->summaryCheck)
        step->summaryCheck(summary);
    return step->answer;
}

int ScriptedDialogs::showOptions(TformOption& options)
{
    const std::optional<DialogStep> step = take(Kind::Options, {});
    if (!step)
        return TformOption::ResultCancel;
    // The callback works on the caller's own object, so whatever it changes is in place before the
    // answer is returned.
    if (step->optionsAct)
        step->optionsAct(options);
    return step->answer;
}

void ScriptedDialogs::showError(QWidget*, const QString& message)
{
    const std::optional<DialogStep> step = take(Kind::Error, quoted(message));
    // take() has already recorded the unexpected error box, and there is no answer to give.
    if (!step)
        return;
    if (step->text != message)
        fail(QStringLiteral("expected error %1, got %2").arg(quoted(step->text), quoted(message)));
    if (step->check)
        step->check();
}

}  // namespace farrowdeck::test
