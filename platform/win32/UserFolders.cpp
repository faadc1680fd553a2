/*
 * Takes the home folder from USERPROFILE, giving an empty string when it is unset or empty.
 */
#include "platform/UserFolders.h"

#include "platform/Process.h"

namespace farrowdeck::platform {

std::string homeFolder()
{
    if (auto profile = environmentVariable("USERPROFILE"); profile && !profile->empty())
        return *profile;
    return {};
}

}  // namespace farrowdeck::platform
