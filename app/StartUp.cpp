/*
 * Settles, without calling Qt, what the command line asks for and whether a display can be
 * expected. readStartArguments sorts the arguments in one pass into files and a single action;
 * main goes on to displayAvailable only when that action is OpenWindow. Neither function prints or
 * reads the environment: main passes the values in and tells the outcome.
 */
#include "app/StartUp.h"

#include <string_view>

namespace farrowdeck {
namespace {

bool isSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace

StartRequest readStartArguments(int argc, const char* const* argv)
{
    StartRequest request;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            request.files.emplace_back(argument);
        } else if (argument == "--") {
            // Only the first "--" gets here. The flag is tested before it, so in "-- --" the
            // second one is a file.
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            // Asking for help wins over anything else on the line.
            request.action = StartRequest::Action::ShowHelp;
            // An earlier wrong option may have left its text here; reading goes on past one so
            // that a later -h can still win.
            request.problem.clear();
            return request;
        } else if (request.action == StartRequest::Action::WrongUsage) {
            continue;  // the first wrong option is the one told
        } else if (argument == "--version") {
            // A wrong option outranks this in either order: "--version --bad" and "--bad
            // --version" both end as WrongUsage.
            request.action = StartRequest::Action::ShowVersion;
        } else {
            request.action = StartRequest::Action::WrongUsage;
            request.problem = "unknown option " + std::string(argument);
        }
    }
    return request;
}

bool displayAvailable(const char* qpaPlatform, const char* display, const char* waylandDisplay)
{
    if (!isSet(qpaPlatform))
        return isSet(display) || isSet(waylandDisplay);
    // "name:option=value;name2": Qt tries each entry in turn.
    std::string_view list = qpaPlatform;
    while (!list.empty()) {
        const std::size_t semicolon = list.find(';');
        const std::string_view entry = list.substr(0, semicolon);
        // "xcb:a=b; wayland" gives "xcb", then "wayland": without a colon find returns npos, and
        // substr keeps the whole entry.
        const std::string_view name = trimmed(entry.substr(0, entry.find(':')));
        if (name == "xcb") {
            if (isSet(display))
                return true;
        } else if (name.starts_with("wayland")) {
            if (isSet(waylandDisplay))
                return true;
        } else if (!name.empty()) {
            return true;
        }
        list = semicolon == std::string_view::npos ? std::string_view() : list.substr(semicolon + 1);
    }
    return false;
}

}  // namespace farrowdeck
