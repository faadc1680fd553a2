// Farrowdeck.dll: the self-registration that regsvr32 drives. It adds or
// removes Explorer's "Pack with Farrowdeck" entry for the current user and
// nothing else; it serves no COM class, since a static verb needs none.
// Nothing may leave these functions as an exception: regsvr32 is C.

#include <string>
#include <system_error>

#include "platform/win32/FileVerbs.h"
#include "platform/win32/Module.h"
#include "shellext/explorer/ExplorerEntry.h"

namespace {

using HResult = long;

constexpr HResult Ok = 0;
// SELFREG_E_CLASS: the library could not register what it offers.
constexpr HResult CannotRegister = static_cast<HResult>(0x80040201u);
// E_UNEXPECTED
constexpr HResult Unexpected = static_cast<HResult>(0x8000FFFFu);

// HRESULT_FROM_WIN32 for a registry error.
HResult fromSystemError(const std::error_code& error)
{
    const auto code = static_cast<unsigned long>(error.value()) & 0xFFFFu;
    return code == 0 ? CannotRegister : static_cast<HResult>(0x80070000u | code);
}

// Any address inside this library tells the loader which file it came from.
const char LibraryMarker = 0;

}  // namespace

extern "C" __declspec(dllexport) HResult DllRegisterServer()
{
    try {
        const auto verb = farrowdeck::shellext::explorerVerb(farrowdeck::platform::moduleFilePath(&LibraryMarker));
        if (!verb)
            return CannotRegister;
        std::error_code error;
        if (!farrowdeck::platform::FileVerbs().add(*verb, error))
            return fromSystemError(error);
        return Ok;
    } catch (...) {
        return Unexpected;
    }
}

extern "C" __declspec(dllexport) HResult DllUnregisterServer()
{
    try {
        std::error_code error;
        if (!farrowdeck::platform::FileVerbs().remove(farrowdeck::shellext::ExplorerVerbName, error))
            return fromSystemError(error);
        return Ok;
    } catch (...) {
        return Unexpected;
    }
}
