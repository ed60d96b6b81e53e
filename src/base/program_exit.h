// Ending the program (DOS function 4Ch). Code that must end the program
// throws ProgramExit; main catches it and returns the status, so every way
// out unwinds through main and a test can catch it.
#pragma once

#include <string>

namespace base {
// The program's exit statuses.
namespace exit_status {
constexpr int Normal = 0;       // a normal end (also --help, --version, an /ID: error)
constexpr int BadSetup = 1;     // a bad drive table or key script, a directory that cannot be made
constexpr int Abort = 2;        // "Abort" chosen in a DOS error box
constexpr int OutOfMemory = 3;  // the directory walk ran out of name storage
constexpr int NoInput = 4;      // a key was needed and none can come: no usable terminal,
                                // or standard input ended
constexpr int Failure = 8;      // a failure ended the program (the HIGHRC of the report)
constexpr int KeysRanOut = 99;  // headless mode: the key script ran out
constexpr int Interrupted = 130;  // Ctrl-C (128 + SIGINT, as a shell reports it)
}  // namespace exit_status

struct ProgramExit {
  int status;
  std::string console_text;     // printed on the bare console after the screen is restored
  std::string error_text = {};  // printed on standard error after the screen is restored
};

[[noreturn]] inline void terminate_program(int status, std::string console_text = {}) {
  throw ProgramExit{status, std::move(console_text)};
}
// Ends the program with a one-line message on standard error.
[[noreturn]] inline void terminate_with_error(int status, std::string line) {
  throw ProgramExit{status, {}, std::move(line) + "\n"};
}
}  // namespace base
