#pragma once
// The program's message boxes, all of them the system's own: the error box
// that every handler's failure ends in, and the prompts with their beep.

#include <windows.h>

#include <functional>
#include <string>

#include "support/SizeText.h"

namespace farrowdeck::win32app {

// The error box: caption "Farrowdeck", the error icon, OK. A message whose
// last character comes after "." gets a "." added; "\r" breaks a line.
void showErrorBox(HWND owner, const std::string& message);

// Runs `handler`; any failure it raises is shown in the error box over
// `owner` and goes no further. Every window handler runs through here, so
// no exception crosses the window procedure.
void guarded(HWND owner, const std::function<void()>& handler);

enum class MessageKind { Information, Confirmation };

// Beeps with `beep` (a MessageBeep value), then shows `message` as an
// information box with OK or a confirmation with Yes and No. Returns the
// button's code: IDOK, IDYES or IDNO.
int showMessageBeep(HWND owner, const std::string& message, MessageKind kind, UINT beep);

// UTF-8 and the windows' UTF-16.
std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);

// The user's decimal and group separators, for the sizes shown.
NumberSeparators windowsNumberSeparators();

}  // namespace farrowdeck::win32app
