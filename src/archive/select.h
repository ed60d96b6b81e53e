// Automatic selection: walks the directories from a start directory (the
// whole tree below it on request) and chooses files by name pattern, date,
// the archive attribute and a free-space target, writing a PROCESS record
// for each into the work file DISK.FIL in walk order. Reached from the
// archive menu's automatic-selection form and from the command line
// (`brim C:\DATA\*.DOC /P/DEL`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/context.h"
#include "archive/process.h"
#include "archive/run.h"
#include "housekeeping/dirwalk.h"

namespace archive {

// select_auto: the free space asked for is there already.
constexpr int kNothingToArchive = -5;

// The selection criteria (the form's answers or the switches).
struct Criteria {
  char tree = 'N';          // 'Y': subdirectories too
  uint16_t date_limit = 0;  // files dated on or before it (0 none)
  int64_t freespace = 0;    // stop once the projected free space exceeds it (0 none)
  char backup_only = 'N';   // 'Y': only files with the archive attribute
  bool quiet = false;       // /BA: "No archiving necessary" is not shown
};

// What one scan has found so far.
struct ScanState {
  char drive = 'C';
  uint32_t cluster = 0;       // bytes per cluster of the drive
  int64_t free_at_start = 0;  // free bytes when the scan began (true figure)
  int64_t to_free = 0;        // cluster-rounded sizes of the files selected
  uint32_t unshown = 0;       // entries of the directories walked that no DOS name shows
  uint32_t links = 0;         // symbolic links of the directories walked, never archived
};

// The closing line about entries no DOS name shows ("" when there were none).
std::string unshown_message(uint32_t unshown);
// The closing line about symbolic links left out ("" when there were none).
std::string links_message(uint32_t links);
// "%s: path too long to archive" for a path the record cannot hold, the
// path shortened in the middle so that the reason shows inside the box.
std::string path_too_long_text(const std::string& path);

struct SelectHooks {
  // Whether descriptions are being asked in this run, and the prompt
  // "Enter a description for %s" (1 with the text, 0 on Esc).
  std::function<bool()> asking_descriptions;
  std::function<int(const std::string& name, std::string& description)> description;
};

class AutoSelect {
 public:
  AutoSelect(Context& ctx, housekeeping::DirState& dirs, ProcessList& list, Criteria& criteria,
             RunChoices& choices, SelectHooks hooks)
      : ctx_(ctx),
        dirs_(dirs),
        list_(list),
        criteria_(criteria),
        choices_(choices),
        hooks_(std::move(hooks)) {}

  // kNothingToArchive ("No archiving necessary"), kStopped the user quit the scan,
  // 0 scan finished, 1 target reached. Leaves the records in DISK.FIL, the
  // list in work-file form with its count and total bytes, the group cleared.
  [[nodiscard]] int select_auto(const std::string& start_dir, const std::string& pattern);
  // Tests one directory entry; appends its PROCESS record when it
  // qualifies. -1 quit, 0 go on, 1 target reached.
  [[nodiscard]] int MATCH(const std::string& dir, const housekeeping::DirEntry& entry,
                          const std::string& pattern);

  ScanState scan;

 private:
  Context& ctx_;
  housekeeping::DirState& dirs_;
  ProcessList& list_;
  Criteria& criteria_;
  RunChoices& choices_;
  SelectHooks hooks_;
};

// A path with every component that is the host name of a file or folder on
// disk (a fixed drive's "My Documents", "acct.h") spelt as the DOS name that
// entry shows under; the other components, patterns among them, stay as
// they are: "C:\My Documents\*.txt" gives "C:\MYDOC~??\*.txt".
std::string dos_spelling(dos::Dos& dos, const std::string& path);
// "X:\DIR": the current directory of a drive (its root when that cannot be
// read).
std::string full_current(dos::Dos& dos, char letter);
// Splits a command-line argument ("C:\DATA\*.DOC") into a directory (its full
// path, "C:\DATA") and a pattern ("*.DOC"), host names spelt as DOS names
// (dos_spelling). 0, or -1 when the directory does not exist or the
// pattern is longer than 12 characters. The current drive and directories
// are as before when it returns.
[[nodiscard]] int resolve_path_spec(dos::Dos& dos, const std::string& path_spec, std::string& dir,
                                    std::string& pattern);

// The free-space text of the form: the leading decimal number, times
// 1000000 when 'M' follows it, 1000 when 'K' does; 0 when there is none.
int64_t freespace_value(const std::string& text);

// The command-line mode around the selection and the run.
struct CommandLineHooks {
  std::function<int()> archive_questions;         // expiration and descriptions: 0, -1 on Esc
  std::function<void(const std::string&)> title;  // the screen title
  std::function<int()> group_prompt;              // 0 none, -1 cancelled, else the entry
  std::function<int()> archive_run;               // the run
  std::function<int()> index_save;                // ZoltSavI
  std::function<void()> orderly_exit;             // never returns
};
// `path_spec` is the first command-line argument. Ends the program through the
// orderly exit whatever happens.
[[noreturn]] void command_line_archive(AutoSelect& select, Context& ctx,
                                       const std::string& path_spec, bool quiet,
                                       const CommandLineHooks& hooks);

}  // namespace archive
