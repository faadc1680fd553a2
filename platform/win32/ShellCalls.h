#pragma once
// What the desktop program asks of the system's shell: a document, a folder
// or an address opened as a double-click opens it, a program started
// without waiting for it, and the set-up that the shell's own dialogs need
// on the thread that shows them, and the mark that the program is running.
// Windows only; the Qt program on Linux asks its toolkit instead.

#include <string>

namespace farrowdeck::platform {

// A top-level window as the system knows it (an HWND on Windows), the owner
// of what the shell shows on the program's behalf.
using WindowHandle = void*;

// Hands `target` to the shell with the verb "open": no parameters, no
// working folder, shown normally, `owner` as the owner window. The outcome
// is not looked at: a missing page or no program for it leaves the program
// as it was.
void shellOpen(const std::string& target, WindowHandle owner);

// Starts `program` (a full path) with `parameters`, one command-line text
// as the program will read it (the caller quotes), through the shell with
// the verb "open", shown normally, `owner` as the owner window. The program
// is not waited for and its outcome not looked at.
void shellStart(const std::string& program, const std::string& parameters, WindowHandle owner);

// The system's own program `name` in the system folder, never one of that
// name found elsewhere (the current folder, the path); `name` itself when
// the system folder cannot be told.
std::string systemProgramPath(const std::string& name);

// The short (8.3) form of an existing path; the path itself when the
// volume keeps no short names or the path is not there.
std::string shortPathName(const std::string& path);

// The thread that shows the program's windows, set up for the shell's
// dialogs (the newer folder chooser is a COM object that wants a
// single-threaded apartment) for as long as this object lives. Made once,
// first thing, by the desktop program's entry.
class ShellThread {
public:
    ShellThread();
    ~ShellThread();
    ShellThread(const ShellThread&) = delete;
    ShellThread& operator=(const ShellThread&) = delete;

private:
    bool m_joined = false;
};

// Marks this process as a running copy of the desktop program for as long
// as it lives: a named mutex (`name`, in the session's namespace), never
// closed, which the system drops when the process ends, however it ends.
// The installer and the uninstaller look for it by that name.
void markRunning(const wchar_t* name);

}  // namespace farrowdeck::platform
