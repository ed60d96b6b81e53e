// Puts the functions of the other subsystems into the shell's actions: the
// one place where the subsystems are joined.
#pragma once

#include "shell/session.h"

namespace app {
void wire_actions(shell::Session& s);
}
