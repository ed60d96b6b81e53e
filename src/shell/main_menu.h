// The main screen, the main menu and its two sub-menus, and the automatic
// selection form.
#pragma once

#include "shell/session.h"

namespace shell {
// Background, short title line with a blank title, the banner panel
// (rows 2-11, columns 40-75) and the build panel (rows 17-22, columns 6-75).
void draw_main_screen(Session& s);
// The main menu loop; it ends only through the orderly exit.
[[noreturn]] void main_menu(Session& s);
void archive_menu(Session& s);
void utilities_menu(Session& s);
// "System defaults" of the main menu: the form, then the options saved.
void system_defaults(Session& s);
// The automatic-selection loop of the archive sub-menu.
void automatic_archive_menu(Session& s);
// The free-space target of "Archive until this amount of freespace met":
// the leading decimal number, times 1,000,000 after "M", 1,000 after "K".
long freespace_target(const std::string& text);
}  // namespace shell
