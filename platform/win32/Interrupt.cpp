#include "platform/Interrupt.h"

#include <windows.h>

namespace farrowdeck::platform {
namespace {

volatile LONG g_interrupted = 0;

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        InterlockedExchange(&g_interrupted, 1);
        // Closing the console ends the process once this handler returns:
        // give the operation a moment to see the flag and clean up.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            Sleep(2000);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

bool interruptRequested()
{
    return InterlockedCompareExchange(&g_interrupted, 0, 0) != 0;
}

void installInterruptHandler()
{
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

}  // namespace farrowdeck::platform
