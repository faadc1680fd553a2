#include "ScriptedDialogs.h"

namespace farrowdeck::test {
namespace {

const char* kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::Kind::Prompt: return "prompt";
    case ScriptedDialogs::Kind::Question: return "question";
    case ScriptedDialogs::Kind::Folder: return "folder chooser";
    case ScriptedDialogs::Kind::Open: return "open dialog";
    case ScriptedDialogs::Kind::Summary: return "summary";
    case ScriptedDialogs::Kind::Error: return "error box";
    }
    return "?";
}

QString quoted(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

}  // namespace

ScriptedDialogs& ScriptedDialogs::prompt(const QString& text, std::function<void()> check)
{
    m_steps.push_back({Kind::Prompt, text, {}, {}, DialogResult::Ok, std::move(check), {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::question(const QString& text, int answer,
                                           std::function<void()> check)
{
    m_steps.push_back({Kind::Question, text, {}, {}, answer, std::move(check), {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::folder(const QString& title, const QString& startFolder,
                                         const QString& chosen, std::function<void()> check)
{
    m_steps.push_back({Kind::Folder, title, startFolder, chosen, 0, std::move(check), {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::open(const QString& lastChosen, const QString& chosen)
{
    m_steps.push_back({Kind::Open, {}, lastChosen, chosen, 0, {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::summary(int answer, std::function<void(TformInfo&)> check)
{
    m_steps.push_back({Kind::Summary, {}, {}, {}, answer, {}, std::move(check)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::error(const QString& text, std::function<void()> check)
{
    m_steps.push_back({Kind::Error, text, {}, {}, 0, std::move(check), {}});
    return *this;
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::take(Kind kind, const QString& seen)
{
    m_transcript << QString::fromLatin1(kindName(kind)) + QLatin1Char(' ') + seen;
    if (m_steps.empty()) {
        m_failures << QStringLiteral("unexpected %1 %2").arg(QLatin1String(kindName(kind)), seen);
        return std::nullopt;
    }
    if (m_steps.front().kind != kind) {
        m_failures << QStringLiteral("expected a %1, got a %2 %3")
                          .arg(QLatin1String(kindName(m_steps.front().kind)),
                               QLatin1String(kindName(kind)), seen);
        // Drop the step so that one mismatch does not hang the rest.
        m_steps.pop_front();
        return std::nullopt;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    return step;
}

int ScriptedDialogs::ShowMessageBeep(QWidget*, const QString& message, MessageKind kind,
                                     MessageButtons buttons, std::uint32_t beepType)
{
    const bool isQuestion = kind == MessageKind::Confirmation;
    const std::optional<Step> step = take(isQuestion ? Kind::Question : Kind::Prompt, quoted(message));
    // Without a matching step: the answer that ends the job.
    if (!step)
        return isQuestion ? DialogResult::No : DialogResult::Ok;
    if (step->text != message)
        m_failures << QStringLiteral("expected message %1, got %2").arg(quoted(step->text), quoted(message));
    const bool wellFormed =
        isQuestion ? buttons == MessageButtons::YesNo && beepType == QuestionBeep
                   : buttons == MessageButtons::Ok && beepType == PromptBeep;
    if (!wellFormed)
        m_failures << QStringLiteral("wrong buttons or beep for %1").arg(quoted(message));
    if (step->check)
        step->check();
    return step->answer;
}

QString ScriptedDialogs::BrowseForFolder(QWidget*, const QString& title, const QString& startFolder)
{
    const std::optional<Step> step = take(Kind::Folder, quoted(title) + QStringLiteral(" at ") + quoted(startFolder));
    if (!step)
        return {};
    if (step->text != title || step->start != startFolder)
        m_failures << QStringLiteral("expected chooser %1 at %2, got %3 at %4")
                          .arg(quoted(step->text), quoted(step->start), quoted(title),
                               quoted(startFolder));
    if (step->check)
        step->check();
    return step->chosen;
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString& lastChosen)
{
    const std::optional<Step> step = take(Kind::Open, quoted(lastChosen));
    if (!step)
        return {};
    if (step->start != lastChosen)
        m_failures << QStringLiteral("expected the open dialog at %1, got %2")
                          .arg(quoted(step->start), quoted(lastChosen));
    return step->chosen;
}

int ScriptedDialogs::showSummary(TformInfo& summary)
{
    const std::optional<Step> step = take(Kind::Summary, {});
    if (!step)
        return DialogResult::Cancel;
    if (step->summaryCheck)
        step->summaryCheck(summary);
    return step->answer;
}

void ScriptedDialogs::showError(QWidget*, const QString& message)
{
    const std::optional<Step> step = take(Kind::Error, quoted(message));
    if (!step)
        return;
    if (step->text != message)
        m_failures << QStringLiteral("expected error %1, got %2").arg(quoted(step->text), quoted(message));
    if (step->check)
        step->check();
}

}  // namespace farrowdeck::test
