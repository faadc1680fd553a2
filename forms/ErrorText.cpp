/*
 * Prepares messages for an error box and turns what a callback throws into a call of the caller's
 * display function; guarded applies errorBoxText but leaves displayLines to others.
 */
#include "forms/ErrorText.h"

namespace farrowdeck::forms {

std::string errorBoxText(const std::string& message)
{
    // Compared as unsigned, since bytes above 0x7f are negative where char is signed. A final ")"
    // (0x29) lies below "." (0x2e) and gets nothing added.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

std::string displayLines(const std::string& message)
{
    std::string text;
    text.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\r') {
            text += message[i];
            continue;
        }
        text += '\n';
        // Skips the "\n" of a "\r\n" pair, which would otherwise give two line breaks.
        if (i + 1 < message.size() && message[i + 1] == '\n')
            ++i;
    }
    return text;
}

bool guarded(const std::function<void()>& body, const std::function<void(const std::string&)>& showError)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        showError(errorBoxText(error.what()));
    } catch (...) {
        showError(errorBoxText(UnexpectedFailure));
    }
    return false;
}

}  // namespace farrowdeck::forms
