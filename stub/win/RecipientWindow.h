#pragma once
// The Windows stub's window: the face a person who opened the set from
// Explorer sees instead of a console.

#include "platform/SetIo.h"

namespace farrowdeck::stub {

// Opens the set at `selfPath` (its file `self`, owned from here on), shows
// the window and runs the reading sequence when the person asks; returns
// the exit code, as the console face's would be. g_reader must be set.
int runRecipientWindow(const char* selfPath, farrowdeck::io::File self);

}  // namespace farrowdeck::stub
