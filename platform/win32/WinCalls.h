#pragma once
// The Win32 helpers that the C++ file layer and the set reader's C
// interface (and with it the Windows stub) share: UTF-8 paths turned into
// full wide-character paths with the \\?\ prefix (so they may be longer than
// MAX_PATH), and the system's text for an error. kernel32 only, C headers
// only, nothing that throws. Only platform/win32/ includes it.

#include <stddef.h>

namespace farrowdeck::win {

// Room for any path we build, in UTF-16 units, the prefix included.
inline constexpr size_t WidePathCapacity = 4096 + 16;

// `path` (UTF-8) as the wide-character API takes it: \\?\C:\... or
// \\?\UNC\server\...; relative paths are made full first. False (with the
// system's last error set) when it is not UTF-8 or does not fit.
bool toWidePath(const char* path, wchar_t* out, size_t capacity);

// The system's text for error `code` in UTF-8, without the trailing period
// and line break; "system error N" when it has none. Returns `out`.
const char* describeError(unsigned long code, char* out, size_t capacity);

// Set once a write to standard output found the pipe's reader gone (with
// ERROR_NO_DATA, ERROR_BROKEN_PIPE or ERROR_PIPE_NOT_CONNECTED): the code
// that told so is a worker thread's last error, which no one else sees.
extern volatile long g_standardOutputGone;
bool isGonePipe(unsigned long code);

}  // namespace farrowdeck::win
