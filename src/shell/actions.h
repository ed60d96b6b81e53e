// The functions of other subsystems that the menus and the unattended
// modes call. Each starts out as a stand-in (a box saying "This function is
// not available yet", or nothing for the silent ones); the program's wiring
// (app/wiring.cpp, linked into brim itself) puts the real function in,
// one line each.
#pragma once

#include <functional>
#include <string>

namespace shell {
struct Session;

constexpr const char* kNotAvailable = "This function is not available yet";

struct Actions {
  using Action = std::function<int(Session&)>;

  // ---- shown to the user (stand-in: the "not available" box)
  Action help;  // F1 and "Help": the help panel of Program::help_topic
  // Manual selection browser; a result below -1 means the user left it.
  Action manual_selection;
  // Automatic selection of Program::auto_selection's path and pattern:
  // -5 back to the main menu, -1 back to the form, else go on.
  std::function<int(Session&, const std::string& path, const std::string& pattern)>
      automatic_selection;
  Action archive_run;      // -1 when the user quit the run
  Action restore_run;      // restore (Program::restore_run set)
  Action list_run;         // list (Program::list_run set)
  Action verify_run;       // verify (Program::verify_run set)
  Action remove_archived;  // "Remove files after archival"
  Action make_stubs;       // "Prepare files for auto-restore"
  Action delete_records;   // "Delete files from archives"
  Action pack_index;       // "Pack the archive index"
  // "Build indexes from archive volume": 0 restored, 2 or -2 nothing to
  // say, anything else failed.
  Action rebuild_indexes;
  Action automatic_archive;  // unattended archiving (first argument a path)
  Action automatic_restore;  // unattended restore (/R)
  // The group prompt: mode 0 archive, 1 selection; 0 no group, -1 cancelled,
  // else the chosen entry.
  std::function<int(Session&, int mode)> group_prompt;

  // ---- silent (stand-in: nothing)
  Action save_index_to_volume;  // ZoltSavI at the end of a run
  Action reset_run_state;       // run state of the index copy, last member position
  Action clear_date_limits;     // archive-date limits of the restore selection
  Action no_volume_mounted;     // forget the mounted volume
  Action motor_off;             // let the diskette motor stop
  Action index_restore_action;  // restore-one-file action 'X' for the rebuild
};

// Every action as its stand-in.
Actions default_actions();
// Shows "This function is not available yet"; returns -1.
int not_available(Session& s);
}  // namespace shell
