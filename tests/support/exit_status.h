// The status a piece of test code ends the program with.
#pragma once

#include "base/program_exit.h"

namespace brim_test {

// Runs `fn`, expecting the program to end; returns the exit status (-1 when
// it did not end).
template <typename Fn>
int exit_status_of(Fn&& fn) {
  try {
    fn();
  } catch (const base::ProgramExit& e) {
    return e.status;
  }
  return -1;
}

}  // namespace brim_test
