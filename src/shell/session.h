// One program run of brim: the program context, the screen frame, the
// catalogue services, the actions of other subsystems and the state of the
// main screen. Start-up builds it; the menus and the orderly exit use it.
#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "shell/actions.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "ui/toolkit.h"

namespace shell {

constexpr const char* kVersion = "Version 1.85";
constexpr const char* kBuildDate = "May 07 1992";
constexpr const char* kBuildTime = "16:27:12";
// "Version 1.85 compiled on May 07 1992 at 16:27:12".
std::string build_string();

struct Session {
  Session(Program& program, Frame& f);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Program& p;
  Frame& frame;
  catalog::Services svc;
  Actions actions = default_actions();

  // The main-screen panels while the main menu is in use.
  std::vector<ui::Window> panels;
  bool redraw = true;
  // Last item chosen in the colour menu (shown highlighted next time).
  int colour_item = 1;
  bool exiting = false;

  ui::Toolkit& tk() { return p.screen; }
  catalog::Catalog& cat() { return p.catalog; }
  catalog::AOPTREC& options() { return p.catalog.options; }
  // The screen background: textured unless switched off.
  void background() { frame.background(p.catalog.textured_background); }
  void hide_panels();
  // Closes the catalogue and opens it again; a failed open goes to the
  // orderly exit.
  void reopen_catalog();
};

// The orderly exit: back to the start directory and drive, close the
// catalogue (which saves the options), DOS verify off; status 0, or 8 with
// "Processing terminated with errors.  HIGHRC = 8" when saving failed.
[[noreturn]] void orderly_exit(Session& s);
}  // namespace shell
