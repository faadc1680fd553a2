#include "ui/DesktopShell.h"

#include <QDesktopServices>
#include <QProcess>

#include "forms/AboutTexts.h"

namespace farrowdeck {

void DesktopShell::openUrl(QWidget* /*owner*/, const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool DesktopShell::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

std::optional<int> DesktopShell::runToEnd(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process.exitCode();
}

QUrl quickStartPage(const QString& appFolder)
{
    return QUrl::fromLocalFile(QString::fromStdString(forms::quickStartPath(appFolder.toStdString())));
}

}  // namespace farrowdeck
