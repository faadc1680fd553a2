// farrowdeck.exe: the desktop program on Windows.

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Process.h"
#include "forms/GuardSecrets.h"
#include "platform/win32/ShellCalls.h"
#include "support/PathPieces.h"
#include "win32app/Form.h"
#include "win32app/MainForm.h"
#include "win32app/Messages.h"

namespace {

// Held while the program runs, so that the installer and the uninstaller
// (cmake/windows-installer.nsi, which names it too) find a running copy
// and ask for it to be closed, instead of replacing or removing files in
// use. In the session's namespace: an installation is the user's own.
constexpr wchar_t RunningMark[] = L"Local\\Farrowdeck.Running";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    using namespace farrowdeck;
    using namespace farrowdeck::win32app;
    platform::markRunning(RunningMark);
    forms::guardSecretsFromStart();
    const platform::ShellThread shellThread;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    int status = 0;
    std::unique_ptr<TformMain> main;
    guarded(nullptr, [&] {
        // The first argument names the source; further ones are ignored.
        const std::vector<std::string> arguments = platform::programArguments(0, nullptr);
        main = std::make_unique<TformMain>(arguments.empty() ? std::wstring() : wide(arguments.front()),
                                           folderPart(platform::executablePath()));
        main->show(showCommand);
    });
    if (main != nullptr) {
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            dispatchMessage(message);
        status = static_cast<int>(message.wParam);
    } else {
        status = 1;
    }
    // Every window goes before the thread leaves its apartment.
    main.reset();
    return status;
}
