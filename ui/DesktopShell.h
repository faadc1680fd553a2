#pragma once
// What the program hands to the desktop rather than doing itself: opening a
// document or an address (help page, products page, the About window's
// links), starting another program without waiting for it (the
// context-menu registrar) and running one to its end (the registrar,
// asked what is in place). The program uses DesktopShell; tests hand in a
// script that checks exactly what was asked.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace farrowdeck {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens `url` with the desktop's program for it; `owner` is the window
    // whose handler asks. The result is never looked at: a missing browser
    // or mail program leaves the program as it was.
    virtual void openUrl(QWidget* owner, const QUrl& url) = 0;

    // Starts `program` with `arguments`, without a shell and without waiting
    // for it. Returns false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;

    // Runs `program` with `arguments`, without a shell, and waits a few
    // seconds at most for it to end; its output is discarded. Returns its
    // exit status, or nothing when it could not start, crashed or did not
    // end in time (it is then killed).
    virtual std::optional<int> runToEnd(const QString& program, const QStringList& arguments) = 0;
};

// The desktop's own handlers and processes.
class DesktopShell final : public Shell {
public:
    void openUrl(QWidget* owner, const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    std::optional<int> runToEnd(const QString& program, const QStringList& arguments) override;
};

// The quick-start page under the application folder (which ends in "/").
QUrl quickStartPage(const QString& appFolder);

}  // namespace farrowdeck
