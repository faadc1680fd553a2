#pragma once
// The top-level error box's rules, for every face: its caption, the "." a
// message gets when it ends in a letter or a digit, and the line breaks. A
// face's handlers catch what the core raises with guarded() and show it in
// the error box; nothing travels on through the toolkit's event dispatch.

#include <exception>
#include <functional>
#include <string>

namespace farrowdeck::forms {

// The caption of the error box: the application's title.
inline constexpr char ApplicationTitle[] = "Farrowdeck";
// Shown for a failure that carries no message of ours.
inline constexpr char UnexpectedFailure[] = "Unexpected failure";

// A "." is added when the last character has a code above that of "."; the
// last byte of a UTF-8 character beyond ASCII counts as such a character.
std::string errorBoxText(const std::string& message);

// The program's messages separate lines with "\r"; a box wants "\n".
std::string displayLines(const std::string& message);

// Runs `body`; whatever it raises is handed to `showError` as the error
// box's text (errorBoxText applied). Returns false when it raised.
bool guarded(const std::function<void()>& body, const std::function<void(const std::string&)>& showError);

}  // namespace farrowdeck::forms
