// Start-up: the command line and the display are settled first, then the
// application object and its title, the main window, and the event loop
// until the main window is closed.

#include "app/Application.h"
#include "app/MainForm.h"
#include "app/Pictures.h"
#include "app/StartUp.h"
#include "farrowdeck/Version.h"
#include "commit/AtomicFileSet.h"
#include "forms/GuardSecrets.h"
#include "ui/Dialogs.h"
#include "ui/DesktopShell.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr char UsageLine[] = "Usage: farrowdeck [FILE]\n";

constexpr char Help[] =
    "Opens the Farrowdeck window, with FILE as the file to pack when given.\n"
    "\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "  --          what follows is FILE, even when it starts with \"-\"\n"
    "\n"
    "The window needs a graphical display. Without one, farrowdeck-cli does the\n"
    "same work from a shell (farrowdeck-cli --help).\n";

constexpr char NoDisplay[] =
    "farrowdeck: the window needs a graphical display, and there is none\n"
    "(neither DISPLAY nor WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM names one\n"
    "that is not there). Run it in a desktop session or over ssh -X; from a\n"
    "shell, farrowdeck-cli does the same work (farrowdeck-cli --help).\n";

}  // namespace

int main(int argc, char* argv[])
{
    const farrowdeck::StartRequest request = farrowdeck::readStartArguments(argc, argv);
    switch (request.action) {
    case farrowdeck::StartRequest::Action::ShowHelp:
        std::fputs(UsageLine, stdout);
        std::fputs(Help, stdout);
        return 0;
    case farrowdeck::StartRequest::Action::ShowVersion:
        std::printf("farrowdeck %s\n", farrowdeck::Version);
        return 0;
    case farrowdeck::StartRequest::Action::WrongUsage:
        std::fprintf(stderr, "farrowdeck: %s\n%sTry 'farrowdeck --help'.\n", request.problem.c_str(), UsageLine);
        return ExitUsage;
    case farrowdeck::StartRequest::Action::OpenWindow:
        break;
    }
    if (!farrowdeck::displayAvailable(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                      std::getenv("WAYLAND_DISPLAY"))) {
        std::fputs(NoDisplay, stderr);
        return ExitFailed;
    }

    farrowdeck::forms::guardSecretsFromStart();
    // A set being written is taken away, not left half-made, when the
    // program is told to end or runs past the file-size limit.
    farrowdeck::platform::removeTemporariesOnSignals();
    farrowdeck::platform::ignoreFileSizeSignal();
    // Qt sees the program's name only: the arguments are read above, and a
    // file named like one of Qt's own options must reach the window.
    int qtArgc = 1;
    farrowdeck::Application application(qtArgc, argv);
    application.setWindowIcon(farrowdeck::applicationIcon());
    farrowdeck::QtDialogs dialogs;
    application.setDialogs(&dialogs);
    farrowdeck::DesktopShell shell;

    QStringList files;
    for (const std::string& file : request.files)
        files.append(QString::fromLocal8Bit(file.c_str()));
    farrowdeck::TformMain window(dialogs, shell, files);
    window.show();
    return farrowdeck::Application::exec();
}
