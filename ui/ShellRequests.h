#pragma once
// Every document or address that the program hands to the desktop (help
// page, products page, the About window's links) goes through openShell().
// The result is never looked at: a missing browser or mail program leaves the
// program as it was. Tests replace the opener to see exactly what was asked.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace farrowdeck {

// `owner` is the window whose handler makes the request.
using ShellOpener = std::function<void(QWidget* owner, const QUrl& url)>;

void openShell(QWidget* owner, const QUrl& url);

// Installs `opener` in place of the desktop's and returns the one it
// replaces; an empty opener puts the desktop's back.
ShellOpener replaceShellOpener(ShellOpener opener);

// The quick-start page under the application folder (which ends in "/").
QUrl quickStartPage(const QString& appFolder);

}  // namespace farrowdeck
