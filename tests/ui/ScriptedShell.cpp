/*
 * Stands in for the desktop: nothing is opened or started. The builder methods queue the expected
 * requests, and each override describes what was asked, takes the front step, records any
 * difference and returns the scripted result. Descriptions of expected and actual requests come
 * from the same helpers, so the two halves of a failure message compare directly.
 */
#include "ScriptedShell.h"

#include <QWidget>

namespace farrowdeck::test {
namespace {

QString ownerName(const QWidget* owner)
{
    if (owner == nullptr)
        return QStringLiteral("no owner");
    // Class name first, then the object name if one is set, as in "QPushButton okBtn".
    const QString type = QString::fromLatin1(owner->metaObject()->className());
    return owner->objectName().isEmpty() ? type : type + QLatin1Char(' ') + owner->objectName();
}

QString describeOpen(const QWidget* owner, const QUrl& url)
{
    return QLatin1Char('"') + url.toString() + QStringLiteral("\" from ") + ownerName(owner);
}

QString describeStart(const QString& program, const QStringList& arguments)
{
    // For messages only: the lists ("a, b") and ("a", "b") read the same here, while the overrides
    // compare the lists themselves.
    return QLatin1Char('"') + program + QStringLiteral("\" with [") +
           arguments.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

const char* ShellStep::name(Kind kind)
{
    switch (kind) {
    case Kind::Open: return "open";
    case Kind::Start: return "start";
    case Kind::Run: return "run";
    }
    return "?";
}

ScriptedShell& ScriptedShell::opening(QWidget* owner, const QUrl& url)
{
    // The started value is a filler here, since openUrl returns nothing.
    expect({Kind::Open, owner, url, {}, {}, true, std::nullopt});
    return *this;
}

ScriptedShell& ScriptedShell::starting(const QString& program, const QStringList& arguments,
                                       bool started)
{
    expect({Kind::Start, nullptr, {}, program, arguments, started, std::nullopt});
    return *this;
}

ScriptedShell& ScriptedShell::running(const QString& program, const QStringList& arguments,
                                      std::optional<int> exitStatus)
{
    expect({Kind::Run, nullptr, {}, program, arguments, true, exitStatus});
    return *this;
}

void ScriptedShell::openUrl(QWidget* owner, const QUrl& url)
{
    const QString seen = describeOpen(owner, url);
    const std::optional<ShellStep> step = take(Kind::Open, seen);
    // The owner is compared by pointer, so another widget of the same class and name does not
    // match. On a mismatch the expected owner is read for the message and must still exist.
    if (step && (step->url != url || step->owner != owner))
        fail(QStringLiteral("expected open %1, got %2").arg(describeOpen(step->owner, step->url), seen));
}

bool ScriptedShell::startDetached(const QString& program, const QStringList& arguments)
{
    const QString seen = describeStart(program, arguments);
    const std::optional<ShellStep> step = take(Kind::Start, seen);
    // Without a matching step: the answer that ends the action.
    if (!step)
        return false;
    // The lists must agree in order as well as content. A difference is recorded, but the scripted
    // result is still returned.
    if (step->program != program || step->arguments != arguments)
        fail(QStringLiteral("expected start %1, got %2")
                 .arg(describeStart(step->program, step->arguments), seen));
    return step->started;
}

}  // namespace farrowdeck::test

namespace farrowdeck::test {

std::optional<int> ScriptedShell::runToEnd(const QString& program, const QStringList& arguments)
{
    const QString seen = describeStart(program, arguments);
    const std::optional<ShellStep> step = take(Kind::Run, seen);
    // Without a matching step: as if it could not start.
    if (!step)
        return std::nullopt;
    if (step->program != program || step->arguments != arguments)
        fail(QStringLiteral("expected run %1, got %2")
                 .arg(describeStart(step->program, step->arguments), seen));
    // May be empty by script too, which the caller cannot tell from a missing step; the failure
    // list can.
    return step->exitStatus;
}

}  // namespace farrowdeck::test
