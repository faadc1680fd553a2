// Start-up: the application object and its title, the main window, and the
// event loop until the main window is closed.

#include "app/Application.h"
#include "app/MainForm.h"
#include "app/Pictures.h"
#include "platform/AtomicFileSet.h"
#include "ui/Dialogs.h"

int main(int argc, char* argv[])
{
    // A set being written is taken away, not left half-made, when the
    // program is told to end or runs past the file-size limit.
    farrowdeck::platform::removeTemporariesOnSignals();
    farrowdeck::platform::ignoreFileSizeSignal();
    farrowdeck::Application application(argc, argv);
    application.setWindowIcon(farrowdeck::applicationIcon());
    farrowdeck::QtDialogs dialogs;
    application.setDialogs(&dialogs);

    farrowdeck::TformMain window(dialogs, farrowdeck::Application::arguments().mid(1));
    window.show();
    return farrowdeck::Application::exec();
}
