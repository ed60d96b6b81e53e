// The error reports every module uses: a centred box that waits for a key,
// optionally followed by a DOS explanation or an explanation line. The screen
// frame implements it on the toolkit; tests use a recording double.
#pragma once

#include <string>

namespace base {
class Reporter {
 public:
  virtual ~Reporter() = default;
  // The message alone (cut at 79 characters).
  virtual void report(const std::string& message) = 0;
  // The message, then a second box "DOS Explanation of error %d is: %s".
  virtual void report_dos(const std::string& message, int dos_error) = 0;
  // One box: the message and "Explanation:  %s" with the text for error_number.
  virtual void report_explained(const std::string& message, int error_number) = 0;
  // A box that tells rather than reports a failure ("No files found to
  // process"): an unattended run that shows one still ends as a success.
  virtual void inform(const std::string& message) { report(message); }
};
}  // namespace base
