// Puts the functions of the other subsystems into the shell's actions.
// Compiled into brim itself (not the shell library), since it links every
// subsystem.
#pragma once

#include "shell/session.h"

namespace shell {
void wire_actions(Session& s);
}
