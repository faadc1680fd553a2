/*
 * Converts the program's UTF-8 text for the system's message boxes and brings text and number
 * separators back from Windows. The box functions pass their text through forms::displayLines and
 * then wide before showing it.
 */
#include "win32app/Messages.h"

#include <exception>

#include "forms/ErrorText.h"
#include "platform/win32/Utf8.h"

namespace farrowdeck::win32app {

std::wstring wide(const std::string& utf8Text)
{
    return win::wideFromUtf8(utf8Text);
}

std::string utf8(const std::wstring& text)
{
    return win::utf8FromWide(text);
}

NumberSeparators windowsNumberSeparators()
{
    NumberSeparators separators;
    wchar_t text[8] = {};
    // The returned length counts the closing null, so 1 means an empty string and 0 a failure. An
    // empty decimal separator is refused and the default kept.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) > 1)
        separators.decimal = utf8(text);
    // Here an empty string is accepted, since a user may have digit grouping without a separator.
    // On failure the default stays.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, text, 8) > 0)
        separators.thousands = utf8(text);
    return separators;
}

void showErrorBox(HWND owner, const std::string& message)
{
    MessageBoxW(owner, wide(forms::displayLines(forms::errorBoxText(message))).c_str(),
                wide(forms::ApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
}

void guarded(HWND owner, const std::function<void()>& handler)
{
    // forms::guarded applies the "." rule itself.
    forms::guarded(handler, [owner](const std::string& text) {
        // The text arrives finished from forms::guarded, so showErrorBox, which would apply
        // errorBoxText again, is not used.
        MessageBoxW(owner, wide(forms::displayLines(text)).c_str(), wide(forms::ApplicationTitle).c_str(),
                    MB_OK | MB_ICONERROR);
    });
}

int showMessageBeep(HWND owner, const std::string& message, MessageKind kind, UINT beep)
{
    MessageBeep(beep);
    const bool question = kind == MessageKind::Confirmation;
    return MessageBoxW(owner, wide(forms::displayLines(message)).c_str(), question ? L"Confirm" : L"Information",
                       question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION);
}

}  // namespace farrowdeck::win32app
