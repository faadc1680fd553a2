#include "forms/GuardSecrets.h"

#include "format/Conventions.h"
#include "platform/Process.h"
#include "platform/Secrets.h"

namespace farrowdeck::forms {

void guardSecretsFromStart()
{
    platform::removeEnvironmentVariable(format::PasswordVariable);
    platform::holdSecrets();
}

}  // namespace farrowdeck::forms
