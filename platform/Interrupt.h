#pragma once
// Interrupts of a console program: Ctrl-C and the other ways a terminal or
// the system asks it to end (SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX;
// Ctrl+C, Ctrl+Break and closing the console on Windows) only raise a
// flag. Long operations look at it between blocks and stop cleanly,
// removing what they had not finished; the program then ends with the
// interrupted exit code.

namespace farrowdeck::platform {

// Installs the handler. A signal the program was started with ignored
// (nohup) stays ignored.
void installInterruptHandler();

// True once an interrupt arrived.
bool interruptRequested();

}  // namespace farrowdeck::platform
