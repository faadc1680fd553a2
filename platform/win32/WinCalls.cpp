/*
 * Turns UTF-8 paths into prefixed full wide-character paths and Win32 error codes into short UTF-8
 * texts, working in fixed stack buffers. A path is decoded, made full by the system and then
 * prefixed; a failure returns false and leaves its reason in the thread's last error, a code that
 * describeError can put into words.
 */
#include "platform/win32/WinCalls.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace farrowdeck::win {

bool toWidePath(const char* path, wchar_t* out, size_t capacity)
{
    wchar_t raw[WidePathCapacity];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, raw, WidePathCapacity) == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // A path that has the prefix already is copied as it stands, because the system takes such a
    // path literally; a second prefix would spoil it.
    if (wcsncmp(raw, L"\\\\?\\", 4) == 0) {
        const size_t length = wcslen(raw);
        if (length + 1 > capacity) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        memcpy(out, raw, (length + 1) * sizeof(wchar_t));
        return true;
    }
    wchar_t full[WidePathCapacity];
    const DWORD length = GetFullPathNameW(raw, WidePathCapacity, full, nullptr);
    // Zero is a failure that has set the last error already. A length at or above the capacity is
    // the size needed, so the error is set here.
    if (length == 0 || length >= WidePathCapacity) {
        if (length != 0)
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* prefix = unc ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    // A share loses its two leading backslashes to the longer prefix: \\server\share becomes
    // \\?\UNC\server\share, while C:\a becomes \\?\C:\a.
    const wchar_t* rest = unc ? full + 2 : full;
    const size_t prefixLength = wcslen(prefix);
    const size_t restLength = wcslen(rest);
    if (prefixLength + restLength + 1 > capacity) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    memcpy(out, prefix, prefixLength * sizeof(wchar_t));
    memcpy(out + prefixLength, rest, (restLength + 1) * sizeof(wchar_t));
    return true;
}

volatile long g_standardOutputGone = 0;

bool isGonePipe(unsigned long code)
{
    return code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
}

const char* describeError(unsigned long code, char* out, size_t capacity)
{
    wchar_t text[512];
    // In English, as every other text of ours, where the system has it;
    // otherwise in the language it chooses.
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  text, sizeof text / sizeof text[0], nullptr);
    if (length == 0)
        length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0],
                                nullptr);
    int written = 0;
    // An explicit length means no NUL is written, so one byte is held back for it. A text that
    // does not fit gives 0 and falls through to the numbered message.
    if (length != 0)
        written = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out,
                                      static_cast<int>(capacity) - 1, nullptr, nullptr);
    if (written <= 0) {
        snprintf(out, capacity, "system error %lu", code);
        return out;
    }
    // The system's texts end in a period and a line break.
    while (written > 0 && (out[written - 1] == '\n' || out[written - 1] == '\r' || out[written - 1] == ' ' ||
                           out[written - 1] == '.'))
        --written;
    out[written] = '\0';
    return out;
}

}  // namespace farrowdeck::win
