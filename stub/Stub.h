#pragma once
// The stub's logic, shared by its Linux and Windows entry points.

#include "read/SetReader.h"

namespace farrowdeck::stub {

// The reader of the running stub; the entry point owns it (it is large:
// keep it on main's stack) and an interrupt handler may look at it to remove
// the temporary file.
extern reader::SetReader* volatile g_reader;
// The folders this run made for its output, while it may still fail; an
// interrupt handler removes them with the temporary file.
extern io::MadeFolders* volatile g_madeFolders;

// The output folder of an extraction, made with the folders missing above
// it before anything is asked, and noted in g_madeFolders for an interrupt
// handler. False with io::lastError() when it cannot be made (nothing is
// left then). Every face makes its folder here, so that each removes it
// the same way.
bool makeOutputFolder(const char* folder, io::MadeFolders* made);
// The run that makeOutputFolder began has ended with `status`: the folders
// it made go again unless the file was written into them.
void endOutputFolder(io::MadeFolders* made, reader::Status status);

// Runs the stub with its arguments (UTF-8; argv[0] is not looked at) on
// its own file `self`, found at `selfPath`. g_reader must be set. Returns
// the exit code. Takes ownership of `self`.
int runStub(int argc, char** argv, const char* selfPath, farrowdeck::io::File self);

}  // namespace farrowdeck::stub
