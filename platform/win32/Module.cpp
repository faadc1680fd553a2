#include "platform/win32/Module.h"

#include <windows.h>

#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {

std::string moduleFilePath(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // Cut to fit: ask again with more room, up to the longest path.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    // The loader keeps the path it was given, which may be the short (8.3)
    // form (the desktop program hands regsvr32 that one).
    const DWORD room = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (room > 0) {
        std::wstring full(room, L'\0');
        const DWORD length = GetLongPathNameW(path.c_str(), full.data(), room);
        if (length > 0 && length < room) {
            full.resize(length);
            path = std::move(full);
        }
    }
    return win::utf8FromWide(path);
}

}  // namespace farrowdeck::platform
