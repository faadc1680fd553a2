#pragma once
// What the window program settles before the application object exists:
// what its command line asks for, and whether there is a display for Qt to
// open. Qt ends the process with an abort when its platform cannot start
// and takes any argument that starts with "-" for one of its own, so both
// are decided here first.

#include <string>
#include <vector>

namespace farrowdeck {

struct StartRequest {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, WrongUsage };
    Action action = Action::OpenWindow;
    // The file to pack, when one is given (the window takes the first).
    std::vector<std::string> files;
    // WrongUsage: what was wrong, for the message.
    std::string problem;
};

// Reads `argv[1..argc)`: FILE, -h/--help, --version, and "--" after which
// every argument is a FILE, even one that starts with "-". Anything else
// that starts with "-" (a lone "-" aside) is a wrong usage.
StartRequest readStartArguments(int argc, const char* const* argv);

// Whether Qt will find a display, from QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY as given (null or empty: unset). A platform that needs no
// display (offscreen, vnc, ...) counts as one; "xcb" needs DISPLAY and
// "wayland" WAYLAND_DISPLAY; without QT_QPA_PLATFORM either will do. In a
// list ("wayland;xcb") one usable entry is enough.
bool displayAvailable(const char* qpaPlatform, const char* display, const char* waylandDisplay);

}  // namespace farrowdeck
