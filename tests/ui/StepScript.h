#pragma once
// The bookkeeping shared by the scripted seams (ScriptedDialogs,
// ScriptedShell): expected steps taken in order, the mismatches seen and a
// transcript of every call for the failure message. A Step has a `kind`,
// and `name(kind)` says what that kind is in a message.

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <utility>

namespace farrowdeck::test {

template <typename Step>
class StepScript {
public:
    using Kind = decltype(Step::kind);

    // Mismatches seen so far, and the steps not yet taken.
    const QStringList& failures() const { return m_failures; }
    int stepsLeft() const { return static_cast<int>(m_steps.size()); }
    // Everything the script saw, one line per call, for failure messages.
    QString transcript() const { return m_transcript.join(QLatin1Char('\n')); }

protected:
    void expect(Step step) { m_steps.push_back(std::move(step)); }
    void fail(const QString& failure) { m_failures << failure; }

    // The next step when it is of `kind`; records a failure otherwise.
    std::optional<Step> take(Kind kind, const QString& seen)
    {
        m_transcript << name(kind) + QLatin1Char(' ') + seen;
        if (m_steps.empty()) {
            fail(QStringLiteral("unexpected %1 %2").arg(name(kind), seen));
            return std::nullopt;
        }
        if (m_steps.front().kind != kind) {
            fail(QStringLiteral("expected a %1, got a %2 %3").arg(name(m_steps.front().kind), name(kind), seen));
            // Drop the step so that one mismatch does not hang the rest.
            m_steps.pop_front();
            return std::nullopt;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        return step;
    }

private:
    static QString name(Kind kind) { return QLatin1String(Step::name(kind)); }

    std::deque<Step> m_steps;
    QStringList m_failures;
    QStringList m_transcript;
};

}  // namespace farrowdeck::test

// Fails the test when the script saw a mismatch or has steps left.
#define FD_VERIFY_SCRIPT(script)                                                               \
    do {                                                                                       \
        QVERIFY2((script).failures().isEmpty(),                                                \
                 qPrintable((script).failures().join('\n') + "\nseen:\n" +                     \
                            (script).transcript()));                                           \
        QVERIFY2((script).stepsLeft() == 0,                                                    \
                 qPrintable(QString::number((script).stepsLeft()) +                            \
                            " scripted step(s) never taken; seen:\n" + (script).transcript())); \
    } while (false)
