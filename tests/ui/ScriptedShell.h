#pragma once
// The desktop answered from a script. Each expected request (an address to
// open, a program to start) is one step, taken in order; a request that is
// not the next step, or steps left over at the end, fail the test (see
// FD_VERIFY_SCRIPT).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "StepScript.h"
#include "ui/DesktopShell.h"

namespace farrowdeck::test {

// One expected request.
struct ShellStep {
    enum class Kind { Open, Start, Run };
    static const char* name(Kind kind);

    Kind kind;
    QWidget* owner = nullptr;  // Open
    QUrl url;                  // Open
    QString program;           // Start, Run
    QStringList arguments;     // Start, Run
    bool started = true;       // Start
    std::optional<int> exitStatus;  // Run
};

class ScriptedShell final : public Shell, public StepScript<ShellStep> {
public:
    // A request from `owner` to open exactly `url`.
    ScriptedShell& opening(QWidget* owner, const QUrl& url);
    // A detached start of `program` with exactly `arguments`, answered with
    // `started` (false: it could not be started).
    ScriptedShell& starting(const QString& program, const QStringList& arguments,
                            bool started = true);
    // A run to its end of `program` with exactly `arguments`, answered with
    // `exitStatus` (nothing: it could not start or did not end).
    ScriptedShell& running(const QString& program, const QStringList& arguments, std::optional<int> exitStatus);

    void openUrl(QWidget* owner, const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    std::optional<int> runToEnd(const QString& program, const QStringList& arguments) override;
};

}  // namespace farrowdeck::test
