// farrowdeck.exe: the desktop program on Windows.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "platform/File.h"
#include "support/PathPieces.h"
#include "win32app/Form.h"
#include "win32app/MainForm.h"
#include "win32app/Messages.h"

namespace {

// The command line's first argument, its grouping quotes removed; further
// arguments are ignored.
std::wstring firstArgument()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring first;
    if (arguments != nullptr && count > 1)
        first = arguments[1];
    LocalFree(arguments);
    return first;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    using namespace farrowdeck;
    using namespace farrowdeck::win32app;
    // The folder chooser of the newer style needs a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    int status = 0;
    std::unique_ptr<TformMain> main;
    guarded(nullptr, [&] {
        main = std::make_unique<TformMain>(firstArgument(), folderPart(platform::executablePath()));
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
    main.reset();
    if (SUCCEEDED(com))
        CoUninitialize();
    return status;
}
