#include "platform/Secrets.h"

#include <windows.h>

// kernel32 alone: the Windows stub links nothing else.

namespace farrowdeck::platform {
namespace {

// A fault ends the process here, before the system's own last filter
// would hand it to Windows Error Reporting (or, under Wine, to its
// debugger), either of which may write the process's memory to a file.
LONG WINAPI endWithoutReport(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void holdSecrets()
{
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endWithoutReport);
}

}  // namespace farrowdeck::platform
