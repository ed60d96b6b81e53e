// The system defaults form ("Set up" and the /C switch).
#pragma once

#include "shell/session.h"

namespace shell {
// 0 when the user saved the settings into the options record, -1 when the
// form or the save question ended with Esc or "No". The caller writes the
// options file.
int system_defaults_form(Session& s);
}  // namespace shell
