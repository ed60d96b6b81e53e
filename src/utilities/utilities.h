// The Utilities menu's housekeeping functions: "Remove files after
// archival" and "Prepare files for auto-restore" (ZOLTDEL), "Delete files
// from archives" (DELETE_RECS) and "Pack the archive index" (PACK_INDEX).
// The records are chosen through DISK.FIL and the list browser of the
// restore side; what is done to each file or record lies below, in
// housekeeping and the catalogue.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "restore/list_browser.h"
#include "restore/selection.h"
#include "shell/program.h"

namespace utilities {

// The drive "Remove files after archival" names: the form's drive letter,
// or the working drive when the form takes every drive.
char chosen_drive(const std::string& criterion, char work_drive);
// The closing lines of the removal: success only when files went and none
// stayed behind.
std::vector<std::string> removal_outcome(int deleted, int failed);

// What the screens get from the program.
struct Hooks {
  std::function<void(const std::string&)> title;  // background and title line
  std::function<int(int mode)> group_prompt;      // 0 none, -1 cancelled, else the entry
  restore::GroupName group_name;                  // view 4 of the list
};

class Utilities {
 public:
  Utilities(shell::Program& p, const catalog::Services& svc, restore::Selection& sel, int& view,
            Hooks hooks)
      : p_(p), svc_(svc), sel_(sel), view_(view), hooks_(std::move(hooks)) {}

  // housekeeping::kRemoveFiles or kMakeStubs. 0 when the user stops at a
  // question or form, -1 when processing was stopped or nothing was found,
  // else the key that closed the final message.
  int ZOLTDEL(int mode);
  // 0 when the user leaves the form or the list, -1 when the group prompt
  // is cancelled, the collection's result when nothing was collected, else
  // the key that closed the final message.
  int DELETE_RECS();
  // 0 when the user declines, -1 when the index could not be packed (the
  // reports have said why), else the key that closed the final message.
  // The catalogue is closed afterwards; the menu opens it again.
  int PACK_INDEX();

  // ZOLTDEL's form, kept between uses within one program run.
  restore::Criteria removal_form;

 private:
  // The "Select files ARCHIVED from" form until its dates parse; false on Esc.
  bool selection_form(restore::Criteria& c, uint16_t topic);
  // DISK.FIL from the form and the chosen group; 0 when something matched.
  int collect(const restore::Criteria& c);
  // The list browser in tagging mode; true when left with F10.
  // The list of DISK.FIL for tagging, with its help topic.
  bool tag_in_list(uint16_t topic);
  void title(const std::string& t) {
    if (hooks_.title) hooks_.title(t);
  }

  shell::Program& p_;
  const catalog::Services& svc_;
  restore::Selection& sel_;
  int& view_;
  Hooks hooks_;
};

}  // namespace utilities
