// The system defaults form ("Set up" and the /C switch).
#pragma once

#include <string>

#include "shell/session.h"

namespace shell {
// 0 when the user saved the settings into the options record, -1 when the
// form or the save question ended with Esc or "No". The caller writes the
// options file. `note`, when given, titles the form's window.
int system_defaults_form(Session& s, const std::string& note = {});
}  // namespace shell
