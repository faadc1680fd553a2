#include "ui/Shell.h"

#include <QDesktopServices>
#include <QProcess>

namespace farrowdeck {

void DesktopShell::openUrl(QWidget* /*owner*/, const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool DesktopShell::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

QUrl quickStartPage(const QString& appFolder)
{
    return QUrl::fromLocalFile(appFolder + QStringLiteral("help/Farrowdeck.htm"));
}

}  // namespace farrowdeck
