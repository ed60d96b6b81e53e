// What the catalogue, volume, archive and restore routines return. The
// numbers are the program's own: 8 becomes the exit status of a failed
// unattended run, and callers and stored figures compare against them, so
// the names only give the numbers a meaning.
#pragma once

namespace base {
enum Result : int {
  kDone = 0,        // the operation did what was asked
  kFailed = 8,      // a failure, already reported where it happened
  kStopped = -1,    // stopped by the user, end of file, or not found
  kAbandoned = -5,  // a selection screen was left with Esc
};
}  // namespace base
