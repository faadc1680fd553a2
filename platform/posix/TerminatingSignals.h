#pragma once
// The signals with which a terminal or the system asks a program to end:
// every handler of ours that cleans up on the way out takes these four.
// C headers only (the Linux stub's entry file shares it).

#include <signal.h>

namespace farrowdeck::sys {

inline constexpr int TerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace farrowdeck::sys
