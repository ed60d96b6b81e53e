// The program-wide state several parts of the system share, held in one
// context object that main creates and hands around by reference. Each
// module keeps the rest of its state in a struct of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/help_topics.h"
#include "catalog/catalog.h"
#include "catalog/label.h"
#include "dates/dates.h"

namespace dos {
class Dos;
}
namespace ui {
class Toolkit;
}

namespace shell {
// Settings of the current program run taken from the command line and the
// BRIM variable (all cleared at start-up), and the run settings derived from
// the options record.
struct RunSettings {
  bool auto_archive = false;  // a first argument that is not a switch
  bool auto_restore = false;  // /R
  bool configure = false;     // /C
  std::string path_pattern;   // the path argument as typed (path_argument)
  int block_choice = 0;       // /B1, /B2, /B3 (0 none)
  unsigned out_blksize = 32768;
  bool no_prompt = false;  // /BA
  char backup_only = 0;    // /B: 'Y'; 'N' when not given
  char delete_after = 0;   // /DEL 'Y', /ND 'N'; else `delafter` of the options
  bool delete_given = false;
  uint16_t age_limit = 0;         // /D:date (packed DOS date, 0 none)
  bool expiration_given = false;  // /EX:date went into Program::run_expiration
  int32_t end_volume = 0;         // /EV:n (0 none)
  int32_t start_volume = 0;       // /SV:n (0 none)
  int64_t freespace = 0;          // /F:n[K|M] in bytes (0 no target)
  bool freespace_given = false;
  bool no_mount_prompts = false;  // /S
  char process_tree = 0;          // /P 'Y'
  char reset_archive = 0;         // /RA 'Y'
  char reset_backup = 'N';        // "Reset BACKUP indicator after archive?"
  char overlay = 'A';             // overlay on restore, from the options record
};

// The group chosen at the last group prompt.
struct ChosenGroup {
  int16_t entry = 0;    // 0 none; 1 the first list entry ("all groups"); 2+ a real group
  int32_t groupid = 0;  // 0 unless a real group is chosen
};

// The answers of the automatic-selection form; they stay filled in between
// uses of the form until the program ends.
struct AutoSelection {
  std::string path;  // at most 50 characters
  std::string pattern = "*.*";
  char tree = 'N';
  std::string older_than;
  std::string expiration;
  std::string freespace;
  char backup_only = 'N';
  char reset_backup = 'N';
};

struct Program {
  Program(dos::Dos& d, ui::Toolkit& s) : dos(d), screen(s) {}

  dos::Dos& dos;
  ui::Toolkit& screen;

  // Installation ID: prefixes the catalogue file names; shown in the title
  // line only when it was given explicitly (/ID:xxx).
  std::string installation_id = "BRM";
  bool id_given = false;

  // Help panel shown by F1; every screen sets it before waiting for input
  // (base::topic names the numbers).
  uint16_t help_topic = 0;

  // Set to 1 by the critical-error handler on every call; the code that
  // issued the failing call tests it and clears it.
  uint16_t critical_error = 0;
  // 1 while an archive run writes files to a volume (changes the
  // critical-error box).
  uint16_t archive_run = 0;
  // An error was reported (a file not archived or restored, a bad path, a
  // run that ended abnormally): an unattended run then ends with the
  // Failure status instead of Normal.
  bool failure_reported = false;
  // The exit status tells the caller whether everything asked was done: an
  // unattended run (a path, /R, /C) or a rejected switch. Interactive use
  // ends with Normal after reports.
  bool status_tells_failures = false;
  // Speaker tones play only while this is on (off when `sounds` is 'N').
  bool tones = true;

  // Expiration date given to every file archived in the current run
  // (packed DOS date, 0 = none); cleared each time the main menu shows.
  uint16_t run_expiration = 0;

  // Today for relative date entries, fixed at the first date parsed.
  dates::DateState dates;

  // The catalogue: the options record (valid from start-up to exit) and the
  // index handles; `services` is what its operations need (filled in by
  // start-up: DOS, the error reports, the orderly exit, the help topic).
  catalog::Catalog catalog;
  catalog::Services* services = nullptr;
  catalog::AOPTREC& options() { return catalog.options; }

  RunSettings run;
  AutoSelection auto_selection;
  ChosenGroup chosen_group;
  // The group list of the last group prompt (FILL_GROUP): entry 0 made up,
  // then the live groups by name; empty once released.
  std::vector<catalog::GroupRecord> group_list;

  // Run flags read by the restore side and the archive side. restore_run is
  // also on while a restore or verify run processes its files (the F3
  // prompt then lets the diskette motor stop).
  bool restore_run = false;
  bool verify_run = false;
  bool list_run = false;
  bool auto_selection_run = false;  // an automatic selection is being archived

  // Where the program started (restored at the orderly exit) and its path.
  char start_drive = 'C';
  std::string start_dir;  // "\DIR", at most 100 characters
  // The working hard-disk drive: start_drive until a drive is chosen in the
  // manual selection.
  char work_drive = 'C';
  std::string program_path;
  std::string build;  // "Version 1.85 compiled on ..."
  // The value PROMPT gets for command shells started from the program
  // (empty when PROMPT is not set).
  std::string prompt_variable;

  // What the record dump (Alt-F2) shows besides the options and the file
  // index record: the volume layer points these at its state once it is
  // wired in; null shows zeros.
  const catalog::LABELFIL* mounted_label = nullptr;
  const catalog::VOLINDX* last_volindx = nullptr;
  const int32_t* arcspace = nullptr;
};
}  // namespace shell
