// HELP_SHOW: the help window over the current screen, its panel, and the
// keys that lead from panel to panel until the user leaves help.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "catalog/records.h"
#include "dos/dos.h"
#include "help/help_file.h"
#include "help/panel.h"
#include "ui/toolkit.h"

namespace help {
constexpr int kHelpColourSet = 11;  // colour set of the help screens
constexpr int kHelpClass = 11;      // toolkit window class they are drawn in

class HelpScreens {
 public:
  HelpScreens(ui::Toolkit& tk, base::Reporter& reporter, Opener opener);

  // Shows help from `topic` (-1 counts as 0) in the help colours and returns
  // when the user leaves it: 0, or -1 when a panel could not be shown. Does
  // nothing once help is disabled.
  int HELP_SHOW(int topic, const catalog::ColorSet& colours);

  HelpFile& file() { return file_; }

 private:
  // The window for a panel's header: kept when the header names the same
  // place as the panel before (even after the user moved it), else new.
  void place_window(const Header& h);
  void draw(const Header& h, int line_count);
  // Waits for the key that leaves the panel: the next panel, or -1 to leave.
  int follow(const Header& h);
  void move(int key);
  void peek();

  ui::Toolkit& tk_;
  base::Reporter& reporter_;
  HelpFile file_;
  std::unique_ptr<std::vector<std::string>> lines_;  // the line table, kept once made
  ui::Window window_;
  ui::Rect place_;  // the header place the window was opened at
};

// The opener of BRIM.HLP: in the program directory, else beside the
// executable (the build leaves it there, and a program started from the
// build tree has its program directory elsewhere). The path reported when
// neither opens is the program directory's.
Opener help_file_opener(dos::Dos& d);
}  // namespace help
