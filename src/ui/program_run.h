// How a full-screen program of the system (brim, brim-install) runs its
// screen: on the headless back end when BRIMVALE_KEYS names a key script,
// else on the terminal; the toolkit stopped again on every way out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/backend.h"
#include "ui/toolkit.h"

namespace ui {
// The back end to start on; null with `error` set when the key script
// cannot be used. `console_key` is the terminal's direct console input.
std::unique_ptr<Backend> program_backend(std::string& error, std::function<int()> console_key);

// Starts the toolkit and runs `body`, giving the screen back at the end.
// The status is what `body` returns, a base::ProgramExit's status (its
// console text printed on the bare screen), or Failure after any other
// exception ("NAME: message" on standard error).
int run_program(Toolkit& tk, const char* name, const std::function<int()>& body);
}  // namespace ui
