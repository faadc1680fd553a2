// Start-up: the application object and its title, the main window, and the
// event loop until the main window is closed.

#include "app/Application.h"
#include "app/MainForm.h"
#include "app/Pictures.h"
#include "farrowdeck/Version.h"
#include "platform/AtomicFileSet.h"
#include "ui/Dialogs.h"
#include "ui/Shell.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char Usage[] =
    "Usage: farrowdeck [FILE]\n"
    "Opens the Farrowdeck window, with FILE as the file to pack when given.\n"
    "\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "The window needs a graphical display. Without one, farrowdeck-cli does the\n"
    "same work from a shell (farrowdeck-cli --help).\n";

}  // namespace

int main(int argc, char* argv[])
{
    // Answered before the application object exists, so that they work
    // without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("farrowdeck %s\n", farrowdeck::Version);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // A set being written is taken away, not left half-made, when the
    // program is told to end or runs past the file-size limit.
    farrowdeck::platform::removeTemporariesOnSignals();
    farrowdeck::platform::ignoreFileSizeSignal();
    farrowdeck::Application application(argc, argv);
    application.setWindowIcon(farrowdeck::applicationIcon());
    farrowdeck::QtDialogs dialogs;
    application.setDialogs(&dialogs);
    farrowdeck::DesktopShell shell;

    farrowdeck::TformMain window(dialogs, shell, farrowdeck::Application::arguments().mid(1));
    window.show();
    return farrowdeck::Application::exec();
}
