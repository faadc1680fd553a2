/*
 * Turns terminating signals into a flag: the handler that installInterruptHandler sets up only
 * records the signal, and the program polls interruptRequested to stop at a point of its own
 * choosing.
 */
#include "platform/Interrupt.h"

#include <csignal>

#include "platform/posix/TerminatingSignals.h"

namespace farrowdeck::platform {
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
    for (int signal : sys::TerminatingSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        // A signal ignored from the start, as nohup does with SIGHUP, stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace farrowdeck::platform
