#include "win32app/Messages.h"

#include <exception>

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

std::wstring messageLines(const std::string& utf8Text)
{
    const std::wstring text = wide(utf8Text);
    std::wstring lines;
    lines.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        lines += text[i];
        if (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n'))
            lines += L'\n';
    }
    return lines;
}

NumberSeparators windowsNumberSeparators()
{
    NumberSeparators separators;
    wchar_t text[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) > 1)
        separators.decimal = utf8(text);
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, text, 8) > 0)
        separators.thousands = utf8(text);
    return separators;
}

void showErrorBox(HWND owner, const std::string& message)
{
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    MessageBoxW(owner, messageLines(text).c_str(), L"Farrowdeck", MB_OK | MB_ICONERROR);
}

void guarded(HWND owner, const std::function<void()>& handler)
{
    std::string failure;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unexpected failure";
    }
    showErrorBox(owner, failure);
}

int showMessageBeep(HWND owner, const std::string& message, MessageKind kind, UINT beep)
{
    MessageBeep(beep);
    const bool question = kind == MessageKind::Confirmation;
    return MessageBoxW(owner, messageLines(message).c_str(), question ? L"Confirm" : L"Information",
                       question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION);
}

}  // namespace farrowdeck::win32app
