// The application object's last line of defence: a failure that escapes a
// handler is shown in the error box, with the "." rule, and the program
// goes on.

#include <QTest>
#include <QTimer>

#include "ScriptedDialogs.h"
#include "app/Application.h"
#include "pack/PackError.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// An object whose event handling fails, as a careless handler would.
class FailingReceiver : public QObject {
public:
    int events = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++events;
        throw PackError("Cannot write /out/data.1");
    }
};

ScriptedDialogs* g_dialogs = nullptr;

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void theApplicationIsCalledFarrowdeck()
    {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Farrowdeck"));
    }

    void aFailureEscapingAHandlerReachesTheErrorBox()
    {
        FailingReceiver receiver;
        g_dialogs->error("Cannot write /out/data.1.");
        QEvent event(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&receiver, &event), false);
        QCOMPARE(receiver.events, 1);
        FD_VERIFY_SCRIPT(*g_dialogs);
    }

    void theEventLoopGoesOnAfterAFailure()
    {
        // Posted, so the failure arises inside the event loop's dispatch.
        FailingReceiver receiver;
        g_dialogs->error("Cannot write /out/data.1.").error("Cannot write /out/data.1.");
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        bool later = false;
        QTimer::singleShot(0, this, [&] { later = true; });
        QTRY_VERIFY(later);
        QTRY_COMPARE(receiver.events, 2);
        FD_VERIFY_SCRIPT(*g_dialogs);
    }
};

int main(int argc, char* argv[])
{
    Application application(argc, argv);
    ScriptedDialogs dialogs;
    g_dialogs = &dialogs;
    application.setDialogs(&dialogs);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
