// The archived-file list browser: one scrolling list with a tag mark per
// line for every screen on which archived files (catalogue mode: the
// records of DISK.FIL) or the manual selection's files and directories
// (entry-list mode) are picked. Catalogue mode shows four views of a
// record, re-sorts DISK.FIL, prints the list and hands zoom, locate and
// group requests back to its caller. The statistics panel of the restore,
// verify and list functions is here too.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "restore/selection.h"
#include "shell/program.h"
#include "ui/toolkit.h"

namespace restore {

// Views of a catalogue record (1 to 4).
constexpr int kViews = 4;
// grpname of a group id; false when the group list has no such entry.
using GroupName = std::function<bool(int32_t groupid, std::string& name)>;

// 0 for an empty file; else 100 - 100 * csize / fsize, a negative value v
// shown as 100 + |v|.
int ratio(int32_t fsize, int32_t csize);
// The line of a record in a view, with the 59 blanks every line carries.
std::string format_line(const catalog::FILEINDX& rec, int view, const GroupName& group_name);
// The column header line of a view (the printed listing's; the border
// carries it too).
const char* column_header(int view);

// The host name of a record's file on its drive when it differs from the
// DOS name: the file's host name, after the host names of its directories
// when any of those differs ("My Documents/2026 reports/summary.txt"). ""
// when the file is not on a fixed drive, or its names are its DOS names.
std::string host_name_text(dos::Dos& dos, const catalog::FILEINDX& rec);
// The same for the entry `name` of the folder `dir` ("C:\DATA\").
std::string host_name_text(dos::Dos& dos, const std::string& dir, const std::string& name);

// An entry of an entry list: a tag and the line; a line containing '<'
// is a directory.
struct ListEntry {
  int16_t tag = 0;
  std::string text;
  bool directory() const { return text.find('<') != std::string::npos; }
};

// What the manual selection gives the browser in entry-list mode.
struct EntryHooks {
  std::function<bool(int index)> tag_check;  // false refuses the tag
  std::function<void(int index)> untag_step;
  std::function<void()> sort;               // S, F7
  std::function<void(int index)> view;      // V: view the file
  std::function<void()> enter_archive;      // F9
  std::function<void()> indicator_changed;  // F8 switched `indicator`
  // The host name of an entry where it differs from its DOS name (shown
  // on `host_row`), "" for none.
  std::function<std::string(int index)> host_name;
  bool indicator = false;        // shown "On " / "Off" at row 0, column 2
  bool tag_directories = false;  // Space, Right, Left act on directory lines too
};

// Browser results besides -k for the k-th exit key.
constexpr int kGroupSwitch = -2;

class ListBrowser {
 public:
  ListBrowser(shell::Program& p, int& view) : p_(p), view_(view) {}

  // Catalogue mode when `entries` is null (the records of `selection`).
  [[nodiscard]] int open_list(std::vector<ListEntry>* entries, const std::string& title, int top,
                              int left, int bottom, int right, const std::vector<int>& exit_keys);

  // Mode flags.
  bool selection = false;  // restore, verify, list: F2, F5, F8, F9 and I
  bool list_only = false;  // no tagging
  bool manual = false;     // the manual selection (entry-list mode)

  Selection* sel = nullptr;
  GroupName group_name;
  // The help topic while the list waits; 0 takes the one of the mode.
  uint16_t help_topic = 0;
  EntryHooks hooks;

  // Set when the list ended with F2 (zoom) or F5 (locate).
  bool zoom_request = false, locate_request = false;
  // Current and first visible entry (0-based), kept for the caller.
  int current = 0, first = 0;
  // The screen row below the list where the current file's host name shows
  // when it differs (the zoomed view; the manual selection); -1 for none.
  int host_row = -1;

 private:
  int count() const;
  bool tagged(int i);
  std::string line_of(int i);
  void draw();
  void draw_borders();
  void show_host_name();
  void set_tag(int i, int how);  // 1 tag, 0 untag, 2 toggle
  void tag_all(bool on);
  void next();
  void sort_menu();
  void print_list();
  int run(const std::vector<int>& exit_keys);
  // The keys of run(), by kind: true (or a result other than kGoOn) when
  // the key was theirs. n is the entry count.
  static constexpr int kGoOn = INT_MIN;
  bool move(const ui::KeyEvent& ev, int n);
  bool tag_key(int key, int n);
  int entry_list_key(int key, int n);
  int catalogue_key(int key);

  shell::Program& p_;
  int& view_;
  std::vector<ListEntry>* entries_ = nullptr;
  ui::Window win_;
  ui::Window host_win_;
  std::string host_shown_for_;  // the file or entry host_win_ is for
  int rows_ = 1, width_ = 1;
  std::string title_;
};

// The statistics panel under the list (colour set 14).
class StatsPanel {
 public:
  StatsPanel(shell::Program& p, const catalog::ColorSet& colours) : p_(p), colours_(colours) {}
  // Rows 21-24 (23-24 in the list function) across the screen, for the
  // records of `sel`. The tagged count and bytes are taken from the tags
  // already set (none in a new list), so a panel opened again over the same
  // list shows the same figures; projected free space is the drive's free
  // bytes less the tagged bytes.
  void open(bool list_function, char drive, Selection& sel);
  void close() { win_.close(); }
  // A tag (+1) or untag (-1) of a file: its size rounded up to whole
  // clusters of the drive moves between projected free and tagged bytes.
  void on_tag(int delta, int32_t fsize);
  void draw();

  int32_t files = 0, tagged = 0;
  int64_t characters = 0, projected_free = 0, tagged_bytes = 0;

 private:
  shell::Program& p_;
  // A file's size rounded up to whole clusters of the drive.
  int64_t rounded(int32_t fsize) const;

  catalog::ColorSet colours_;
  ui::Window win_;
  bool list_ = false;
  char drive_ = 'C';
  uint32_t cluster_ = 1;
  int64_t total_ = 0, free_ = 0;
};

}  // namespace restore
