#pragma once
// What both desktop programs do first, before any window exists.

namespace farrowdeck::forms {

// The window never reads a password from the environment: the variable is
// taken out, so that it reaches none of the programs the desktop starts for
// it (the browser, the registrar, the file manager's helpers). And the
// password box takes a password at any moment while the toolkit keeps
// copies of its text that cannot all be wiped: the program holds a secret
// for its whole life, so no core dump or error report from its start.
void guardSecretsFromStart();

}  // namespace farrowdeck::forms
