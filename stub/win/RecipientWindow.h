#pragma once
// The Windows stub's window: the face a person who opened the set from
// Explorer sees instead of a console.

#include "platform/SetIo.h"

namespace farrowdeck::stub {

// What runRecipientWindow returns when the system's user-interface DLLs
// cannot be loaded; nothing was done, and the console does the work.
inline constexpr int NoWindow = -1;

// Lets go of the console the system made for this program, opens the set
// at `selfPath` (its file `self`, owned from here on unless NoWindow),
// shows the window and runs the reading sequence when the person asks;
// returns the exit code, as the console face's would be. g_reader must be
// set.
int runRecipientWindow(const char* selfPath, farrowdeck::io::File self);

}  // namespace farrowdeck::stub
