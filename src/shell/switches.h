// Command-line switches: the joined switch text, the installation ID that
// start-up reads before anything else, the switch parser and the checks of
// interactive mode. The parser only decides; the caller shows the report
// and ends the program through the orderly exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dates/dates.h"
#include "shell/program.h"

namespace shell {

// The joined text holds at most this many characters.
constexpr size_t kMaxSwitchText = 223;
// /EV: and /SV: values have at most this many digits.
constexpr size_t kMaxVolumeDigits = 5;

// The text the installation ID is looked for in: every argument after the
// program name that begins with "/", in order, then the BRIM variable,
// upper-cased.
std::string id_switch_text(const std::vector<std::string>& args, const char* brim_env);
// The text the switches are parsed from: every argument after the program
// name, joined with nothing between, then the BRIM variable, upper-cased.
std::string switch_text(const std::vector<std::string>& args, const char* brim_env);
// The path argument as typed, so host names keep their case and blanks: the
// first argument after the program name without blanks around it, up to a
// "/" in it; "" when it is empty or begins with "/". `rest` is the
// arguments the switch text is made of: the program name, that argument's
// "/" part, the others.
std::string path_argument(const std::vector<std::string>& args, std::vector<std::string>& rest);
// Makes a relative path argument ("README", "SUB\*.TXT") one in `folder`
// ("C:\DOCS", the shell folder the program was started from); a path with a
// drive or from a root, and every argument when `folder` is "", stay.
void anchor_relative_path(std::vector<std::string>& args, const std::string& folder);

// The result of looking for "/ID" in the ID text.
struct IdScan {
  bool given = false;   // an ID was given and is valid
  std::string id;       // the ID when given
  std::string console;  // non-empty: print this and end with status 0
};
IdScan scan_id(const std::string& text);

// A rejected switch: the message, the help topic to set first (-1 none),
// and whether it is shown as a message box rather than an error report.
struct SwitchError {
  std::string message;
  int help_topic = -1;
  bool message_box = false;
};

// Parses the switch text into `run` (and the run expiration date). The
// dates are read with DATEPARSE. Returns the first rejected switch, or
// nothing when the whole text was accepted. A `path` given apart from the
// text (path_argument) is the path, as one at the start of the text is.
std::optional<SwitchError> parse_switches(const std::string& text, RunSettings& run,
                                          uint16_t& run_expiration, const dos::Dos& d,
                                          dates::DateState& dates, const std::string& path = {});

// The checks of interactive mode, in their order; the first that fails.
std::optional<std::string> interactive_check(const RunSettings& run, uint16_t run_expiration);

}  // namespace shell
