#include "app/Application.h"

#include <cstdio>

#include "ui/Dialogs.h"

namespace farrowdeck {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setDesktopFileName(QStringLiteral("farrowdeck"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    QString failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("Unexpected failure");
    }
    if (m_dialogs != nullptr)
        showErrorBox(*m_dialogs, activeWindow(), failure);
    else
        std::fprintf(stderr, "farrowdeck: %s\n", qPrintable(errorBoxText(failure)));
    return false;
}

}  // namespace farrowdeck
