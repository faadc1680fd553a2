#pragma once
// Keeping a password that this process holds out of the files the system
// writes when a program crashes. Called as a password comes in (read,
// typed, found in the environment); from then on a crash leaves no core
// dump and no error report with the password or its keys in it.
// C headers only: the stubs call it too.

namespace farrowdeck::platform {

// For the rest of the process's life: no core dump on Linux, and no
// debugger of the same user may attach (ptrace reads memory as a dump
// would); on Windows no error report and no crash dump. Cannot be undone;
// calling it again does nothing more. Files and links the process opens
// for itself (/proc/self/...) stay open to it.
void holdSecrets();

}  // namespace farrowdeck::platform
