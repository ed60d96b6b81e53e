// Groups: the group prompt every archive run and every selection of
// archived files goes through, the group list it shows and the form that
// adds a group. The choice is left in Program::chosen_group.
#pragma once

#include <string>

#include "base/result.h"
#include "catalog/records.h"
#include "shell/frame.h"
#include "shell/program.h"

namespace housekeeping {

constexpr int kGroupArchive = 0;    // choose the group the run's files go into
constexpr int kGroupSelection = 1;  // restrict a selection to one group
constexpr size_t kMaxGroupEntries = 500;
constexpr const char* kDeletedName = "** Deleted **";

// What the group screens work with.
struct GroupScreens {
  shell::Program& p;
  shell::Frame& frame;
  catalog::Services& svc;
  catalog::Catalog& cat() { return p.catalog; }
};

// 0 no group to be used, kStopped when cancelled, else the chosen entry
// number (1 = the first list entry). Sets the chosen group.
[[nodiscard]] int GROUP_PROMPT(GroupScreens& g, int mode);
// Builds Program::group_list for the mode. 0.
int FILL_GROUP(GroupScreens& g, int mode);
// The add-a-group form; kStopped when nothing was added, else the append
// result.
// `name` and `desc` receive what was entered.
int ADD_GROUP(GroupScreens& g, std::string* name = nullptr, std::string* desc = nullptr);
void release_group_list(shell::Program& p);

// Fields of a raw group record.
std::string group_name(const catalog::GroupRecord& rec);
std::string group_desc(const catalog::GroupRecord& rec);
int32_t group_id(const catalog::GroupRecord& rec);
// "%-15s %-45s" of an entry.
std::string group_line(const catalog::GroupRecord& rec);

}  // namespace housekeeping
