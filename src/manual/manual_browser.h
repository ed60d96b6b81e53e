// The manual selection browser (its messages call it SCANDISK): the user
// walks the directories of a drive one listing at a time and tags files, or
// whole directory trees, for archiving. Tagged files collect as PROCESS
// records in the memory form of the run's list (the PR array) in tagging
// order; a statistics window beside the list shows the drive's used and
// free space and what archiving the tagged files would free.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/process.h"
#include "housekeeping/dirwalk.h"
#include "restore/list_browser.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "ui/toolkit.h"

namespace manual {

// Entries of one directory listed at most.
constexpr int kMaxEntries = 1501;
// Files that may be tagged.
constexpr int kMaxTagged = 1500;
// Depths whose list position is remembered.
constexpr int kDepths = 20;

// Results of scandisk.
constexpr int kAbandoned = -5;  // Esc: nothing is archived
constexpr int kFinished = -1;   // F10: the list is ready for the run

// An entry of the directory on show (the entry array).
struct Entry {
  uint8_t attribute = 0;
  uint16_t ftime = 0, fdate = 0;
  int32_t fsize = 0;
  std::string name;  // "NAME.EXT", "." or ".."
  int16_t tagged = 0;
  bool directory() const { return attribute & dos::attr::kDirectory; }
};

// A directory tagged as a whole, or one found inside such a tree (the DIRS
// array).
struct DirMark {
  std::string path;  // "C:\DATA\SUB"
  bool marked = false;
};

enum class SortOrder { DateDescending, NameAscending, SizeDescending, Extension };

// What the statistics window shows.
struct Statistics {
  uint32_t cluster = 1;  // bytes per cluster of the current drive
  int64_t used = 0, free = 0;
  int64_t projected = 0;     // free + allocation of the tagged files
  int64_t space_tagged = 0;  // allocation of the tagged files
  int files_tagged = 0;
  // The smallest multiple of the cluster size not less than `size`.
  int64_t allocation(int32_t size) const;
};

// The smallest multiple of `cluster` not less than `size`.
int64_t allocation(int32_t size, uint32_t cluster);

// The display line of an entry ("%-13s  %-8s  %-8s <DIR>" or "... %7ld").
std::string display_line(const Entry& e);
// Sorts directories first by name (byte order), then files by the order.
void sort_entries(std::vector<Entry>& entries, SortOrder order);
// Depth of a directory for the position memory: its backslashes, plus 1
// below the root.
int depth_of(const std::string& dir);

class Browser {
 public:
  Browser(shell::Program& p, shell::Frame& frame, housekeeping::DirState& dirs,
          archive::ProcessList& list)
      : p_(p), frame_(frame), dirs_(dirs), list_(list), list_browser_(p, view_) {}

  // kAbandoned, kFinished; other results end the browser without a run.
  int scandisk(const std::string& program_path);

  // The list browser's tag check and untag step for entry `item`
  // (0-based): 0 tagged, -1 refused, -2 cancelled.
  int ARCTAG(int item);
  void untag(int item);
  // Adds one directory entry to the entry array; false when the array is
  // full.
  bool COPYDATA(const std::string& dir, const housekeeping::DirEntry& found);
  // The display entries of the entry array.
  void MAKEFX();
  // The sort menu ("Change Sort order"); Esc keeps the order.
  void sort_menu();
  void sort(SortOrder order);

  // Reads the current directory into the entry array (sorted by date,
  // display lines built). True when it held more entries than are listed.
  bool gather();

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<restore::ListEntry>& fx() const { return fx_; }
  const std::vector<DirMark>& marks() const { return marks_; }
  const Statistics& statistics() const { return stats_; }
  const std::string& directory() const { return dir_; }
  // Makes `dir` ("C:\DATA") the directory on show.
  void set_directory(const std::string& dir) { dir_ = dir; }
  // Drive figures of the drive of the directory on show.
  void drive_statistics();
  // Entries no DOS name shows in the directories listed or walked for a
  // tag since scandisk began, each directory counted once.
  uint32_t unshown() const;

 private:
  std::string full_path(const std::string& name) const;
  int pr_index(const std::string& path) const;
  DirMark* mark_of(const std::string& path);
  // Adds an entry met while tagging: -1 when the tag count is exceeded.
  int add(const std::string& dir, const housekeeping::DirEntry& e);
  void remove_file(const std::string& path);
  // Walks the tree below `root`, calling `each` for every entry found.
  template <typename Each>
  int walk(const std::string& root, Each each);
  // Bytes per cluster of a drive, asked once.
  uint32_t cluster_of(char drive);
  // Adds (+1) or takes away (-1) a tagged file's share of the figures.
  void count_tag(const archive::PROCESS& rec, int delta);
  void open_statistics();
  void show_statistics();
  void show_directory_figures(int count, int64_t bytes);
  int run_listing();
  int change_drive();
  // Esc with files tagged: true when the user leaves them.
  bool quit_confirmed();
  int enter_directory(int item);
  void view(int item);
  void free_all();
  void count_unshown(const std::string& dir);

  shell::Program& p_;
  shell::Frame& frame_;
  housekeeping::DirState& dirs_;
  archive::ProcessList& list_;
  int view_ = 1;  // the catalogue view of the list browser (unused in this mode)
  restore::ListBrowser list_browser_;

  std::string dir_;  // the directory on show, "C:\" or "C:\DATA"
  std::vector<Entry> entries_;
  std::vector<restore::ListEntry> fx_;
  std::vector<DirMark> marks_;
  std::array<int, kDepths> positions_{};
  Statistics stats_;
  ui::Window stats_window_;
  std::map<std::string, uint32_t> unshown_;  // by directory
  std::map<char, uint32_t> clusters_;        // by drive letter
};

}  // namespace manual
