/*
 * Sends each request through one replaceable opener kept for the whole program, the desktop's
 * unless another is installed.
 */
#include "ui/ShellRequests.h"

#include <QDesktopServices>

#include <utility>

namespace farrowdeck {
namespace {

void openWithDesktop(QWidget*, const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

ShellOpener& currentOpener()
{
    static ShellOpener opener = openWithDesktop;
    return opener;
}

}  // namespace

void openShell(QWidget* owner, const QUrl& url)
{
    currentOpener()(owner, url);
}

ShellOpener replaceShellOpener(ShellOpener opener)
{
    // Calling an empty std::function would throw, so an empty one is never stored.
    if (!opener)
        opener = openWithDesktop;
    return std::exchange(currentOpener(), std::move(opener));
}

QUrl quickStartPage(const QString& appFolder)
{
    return QUrl::fromLocalFile(appFolder + QStringLiteral("help/Farrowdeck.htm"));
}

}  // namespace farrowdeck
