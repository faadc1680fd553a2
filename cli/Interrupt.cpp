// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT only raise a flag: the long operations
// look at it between blocks and stop cleanly, removing what they had not
// finished.

#include <csignal>

#include "cli/Commands.h"

namespace farrowdeck::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
}

}  // namespace

bool interruptRequested()
{
    return g_interrupted != 0;
}

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        // Started with the signal ignored (nohup): it stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace farrowdeck::cli
