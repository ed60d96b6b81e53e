// The restore, verify and list functions, the automatic restore (/R) and
// the catalogue rebuild's menu function, on top of ZOLTR, DISK.FIL and the
// list browser.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "housekeeping/dirwalk.h"
#include "restore/list_browser.h"
#include "restore/selection.h"
#include "restore/zoltr.h"
#include "ui/form.h"
#include "volumes/volumes.h"

namespace restore {

enum class Function { Restore, Verify, List };

class RunScreen;  // the run's progress screen

// What the shell gives the restore side.
struct ShellHooks {
  std::function<void()> background;               // the screen background
  std::function<void(const std::string&)> title;  // the title line
  std::function<void(int sequence)> tone;         // tone sequences
  std::function<void()> click;                    // the click after each file
  std::function<int(int mode)> group_prompt;      // GROUP_PROMPT: 0 none, kStopped, else the entry
};

// Parses the BEFORE and AFTER date texts of the criteria into their packed
// limits; a bad one is shown as "Date %s invalid" (help topic 4) and gives
// false, so that the form is shown again.
bool parse_date_limits(shell::Program& p, Criteria& crit);

class Restore {
 public:
  Restore(archive::Context& ctx, volumes::Volumes& vol, housekeeping::DirState& dirs,
          sort::SortState& sorter);

  // The three menu functions (criteria form, DISK.FIL, list or immediate
  // selection, run). The run's result, or kStopped when the user left.
  [[nodiscard]] int function(Function f);
  // Automatic restore of a path and pattern (/R). Ends the program
  // through the orderly exit, unless the user abandons the selection
  // (then kStopped: on to the main menu).
  [[nodiscard]] int auto_restore(const std::string& path_spec);
  // "Build indexes from archive volume": the rebuild of the volume layer
  // with ZOLTR (action 'X'). 0, -2 Esc, else failure.
  [[nodiscard]] int build_indexes();
  // The archive-date limits of the selection go back to none.
  void clear_date_limits() { crit.after_date = crit.before_date = 0; }

  // Immediate selection of the latest version of every file. kDone, or
  // kStopped when the user quit.
  [[nodiscard]] base::Result immediate_selection();
  // Restores or verifies the tagged records of DISK.FIL. 0 all processed,
  // kStopped the user quit, else the ZOLTR result that stopped the run.
  [[nodiscard]] int run(const std::string& target_dir);

  // Looks a group name up in the program's group list (view 4, the run).
  bool group_name(int32_t groupid, std::string& name) const;

  ShellHooks hooks;
  Restorer zoltr;
  Selection sel;
  Criteria crit;
  int view = 1;               // the list's view, for the whole program run
  bool large_layout = false;  // after F2 in the list
  bool verify = false;        // the function running is a verification
  // The last end-of-run message shown (tests, the automatic restore).
  std::string end_message;

 private:
  // What the loop over the tagged files ended with.
  struct RunOutcome {
    int result = 0;  // the run's result
    int last = 0;    // ZOLTR's result for the last file processed
    bool error_seen = false, quit = false;
  };

  base::Result criteria_form(Function f);
  ui::Form criteria_fields(Function f);
  int check_restore_to(const std::string& text);
  int list_loop(Function f);
  ui::Window open_legend(bool list_fn);
  base::Result locate(Function f);
  bool count_for_run();
  base::Result get_files(Function f, const std::string& description);
  RunOutcome restore_tagged(const std::string& target_dir, RunScreen& screen);
  bool go_on_after_error(int result);
  bool results_behind(bool wait, RunOutcome& out);
  void show_end(const RunOutcome& out);
  void end_box(const std::vector<std::string>& lines);
  // /R of a folder that is gone from the disk: true, with the directory
  // ("X:\DIR\SUB") and pattern, when the catalogue holds files there.
  [[nodiscard]] bool resolve_gone_folder(const std::string& path_spec, std::string& dir,
                                         std::string& pattern);
  void end_run(RunScreen& screen);
  [[noreturn]] void orderly_exit();

  archive::Context& ctx_;
  volumes::Volumes& vol_;
};

}  // namespace restore
