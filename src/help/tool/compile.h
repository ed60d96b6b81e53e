// Compiling the help panel sources into BRIM.HLP: each source is one panel,
// its file named by the panel number ("006-system-defaults.txt"), written
// in UTF-8 and stored in code page 437. A comment line ".also N ..." lets
// the panel serve further topic numbers as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "help/tool/topics.h"

namespace help::build {
struct PanelSource {
  std::string name;  // file name, "006-system-defaults.txt"
  std::string text;  // as written (UTF-8)
};

struct Compiled {
  std::vector<uint8_t> file;        // BRIM.HLP; empty when there were errors
  std::vector<std::string> errors;  // one line each, naming the panel
};

// Checks every panel against the format's limits and the window it opens
// (header, at most 50 text lines of 80 characters, text and keys that fit
// the window, links to panels that exist), checks that every topic in
// `topics` has a panel, compresses the panels, then reads each back with
// the program's own reader.
Compiled compile_help(const std::vector<PanelSource>& panels, const Topics& topics);

// Every *.txt of a folder, sorted by name.
std::vector<PanelSource> read_panels(const std::string& dir);
}  // namespace help::build
