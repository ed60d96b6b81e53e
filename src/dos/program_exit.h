// Ending the program (DOS function 4Ch). Code that must end the program
// throws ProgramExit; main catches it and returns the status, so every way
// out unwinds through main and a test can catch it.
#pragma once

#include <string>

namespace dos {
struct ProgramExit {
  int status;
  std::string console_text;  // printed on the bare console after the screen is restored
};

[[noreturn]] inline void terminate_program(int status, std::string console_text = {}) {
  throw ProgramExit{status, std::move(console_text)};
}
}  // namespace dos
