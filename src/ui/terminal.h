// The terminal back end (ncursesw): the 80x25 screen at the top left of the
// terminal, CP437 through Unicode, PC attributes through colour pairs.
#pragma once

#include <functional>
#include <memory>

#include "ui/backend.h"

namespace ui {
// A back end on the process's terminal. It is restored on stop(), on
// destruction and on a fatal signal. `console_key` reads one key straight
// from the console while the screen is handed to a command.
std::unique_ptr<Backend> make_terminal_backend(std::function<int()> console_key);
}  // namespace ui
