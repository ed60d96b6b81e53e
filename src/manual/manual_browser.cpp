/*
 * Lets the user walk through the directories of a drive and tag files for archiving, while a
 * window beside the list shows what the tags add up to. scandisk() is the loop: gather() reads the
 * current directory into entries_, run_listing() shows it and routes the list's keys to the
 * methods here through hooks, and the result selects the next directory, another drive or the end.
 * Tagged files live in list_.pr and tagged directories in marks_, both by full path, so tags
 * outlast the listing they were made in. entries_ and fx_ run in parallel, and a row number from
 * the list indexes both. add() and remove_file() change list_ and the statistics together, so the
 * two stay in step.
 */
#include "manual/manual_browser.h"

#include <algorithm>
#include <cctype>

#include "archive/name_match.h"
#include "archive/select.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dates/dates.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "viewer/viewer.h"

namespace manual {

namespace {
// Entries asked for: normal, read-only and directories (hidden and system
// files are not listed).
constexpr uint8_t kListed = dos::attr::kReadOnly | dos::attr::kDirectory;
// The statistics window and where its figures go (screen coordinates).
// Each figure has a row of its own under its label, 22 columns wide
// ("99,999,999,999,999,999": a drive of nearly 100 PB), so the figures of
// a modern drive stay inside the frame.
constexpr int kStatsTop = 4, kStatsLeft = 54, kStatsBottom = 20, kStatsRight = 78;
// Two rows apart throughout, in the order of the labels in open_statistics(), which works out each
// label's row from kUsedRow alone.
constexpr int kUsedRow = 7, kFreeRow = 9, kProjectedRow = 11, kTaggedSpaceRow = 13,
              kTaggedFilesRow = 15, kCountRow = 17, kBytesRow = 19;
// The column is 54 + 2 = 56, and 78 - 56 leaves the 22 columns.
constexpr int kFigureColumn = kStatsLeft + 2, kFigureWidth = kStatsRight - kFigureColumn;
// The row under the list where the current entry's host name shows.
constexpr int kHostNameRow = 23;

// Padding to the full width wipes out a longer figure printed there before.
std::string figure_text(const std::string& text) {
  return base::strprintf("%-*s", kFigureWidth, text.c_str());
}

std::string date_text(uint16_t date, uint16_t time) {
  std::string d, t;
  dates::DATETEXT(date, time, d, t);
  return d;
}
// 0x21 is 1 January 1980 in the packed DOS format: month 1 shifted left by 5, plus day 1. It
// stands in for a date of 0, which has no valid month or day, so that the time can still be
// formatted; the date text is dropped.
std::string time_text(uint16_t date, uint16_t time) {
  std::string d, t;
  dates::DATETEXT(date == 0 ? uint16_t(0x21) : date, time, d, t);
  return t;
}
std::string joined(const std::string& dir, const std::string& name) {
  std::string path = dir;
  base::add_backslash(path);
  return path + name;
}
// The part after the last dot: "A.TAR.GZ" gives "GZ", while "README" and "README." both give an
// empty text.
std::string extension_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
// Brings a listed entry back into the form a directory walk delivers, so add() serves both.
// COPYDATA() has cut larger sizes down to INT32_MAX, which is still one above the largest size
// add() accepts, so such a file is refused here too.
housekeeping::DirEntry found_of(const Entry& e) {
  housekeeping::DirEntry d;
  d.name = e.name;
  d.attribute = e.attribute;
  d.time = e.ftime;
  d.date = e.fdate;
  d.size = uint32_t(e.fsize);
  return d;
}
}  // namespace

// Rounds up to whole clusters: 5000 bytes with clusters of 4096 give (5000 + 4095) / 4096 = 2
// clusters, or 8192 bytes, and exactly 4096 bytes stay 4096. An empty file takes no space, and a
// cluster size of 0 counts as 1. The sum is made in 64 bits so that a size near the 32-bit limit
// cannot overflow.
int64_t allocation(int32_t size, uint32_t cluster) {
  const int64_t c = cluster ? cluster : 1;
  return size <= 0 ? 0 : (int64_t(size) + c - 1) / c * c;
}

int64_t Statistics::allocation(int32_t size) const { return manual::allocation(size, cluster); }

std::string display_line(const Entry& e) {
  // Only the text on screen changes. The entry keeps "." or "..", which ARCTAG() and
  // enter_directory() test for.
  const std::string name = e.name == "." ? " <ROOT>" : e.name == ".." ? " <PARENT>" : e.name;
  const std::string d = date_text(e.fdate, e.ftime), t = time_text(e.fdate, e.ftime);
  if (e.directory())
    return base::strprintf("%-13s  %-8s  %-8s <DIR>", name.c_str(), d.c_str(), t.c_str());
  return base::strprintf("%-13s  %-8s  %-8s %7ld", name.c_str(), d.c_str(), t.c_str(),
                         long(e.fsize));
}

// The order applies to files only. Entries that compare equal keep the order they had before,
// because the sort is stable.
void sort_entries(std::vector<Entry>& entries, SortOrder order) {
  auto files_before = [order](const Entry& a, const Entry& b) {
    switch (order) {
      case SortOrder::DateDescending:
        // Packed DOS dates and times hold the larger unit in the higher bits, so comparing the
        // plain numbers compares them by time.
        if (a.fdate != b.fdate) return a.fdate > b.fdate;
        return a.ftime > b.ftime;
      case SortOrder::NameAscending:
        return a.name < b.name;
      case SortOrder::SizeDescending:
        return a.fsize > b.fsize;
      case SortOrder::Extension: {
        const std::string ea = extension_of(a.name), eb = extension_of(b.name);
        if (ea != eb) return ea < eb;  // no extension ("") first
        return a.name < b.name;
      }
    }
    // Reached only by a value outside the cases above; all files then count as equal and keep
    // their order.
    return false;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    // Directories come before files and are sorted by name in every order. A dot sorts before
    // digits and letters, which brings "." and ".." ahead of names that begin with those.
    if (a.directory() != b.directory()) return a.directory();
    if (a.directory()) return a.name < b.name;
    return files_before(a, b);
  });
}

int depth_of(const std::string& dir) {
  const int n = int(std::count(dir.begin(), dir.end(), '\\'));
  return dir.size() <= 3 ? n : n + 1;
}

// ---------------------------------------------------------------------------
// The PR and DIRS arrays.

std::string Browser::full_path(const std::string& name) const { return joined(dir_, name); }

// The comparison is exact, upper and lower case included, so paths have to be built by joined() in
// the same way everywhere.
int Browser::pr_index(const std::string& path) const {
  for (size_t i = 0; i < list_.pr.size(); ++i)
    if (list_.pr[i]->path == path) return int(i);
  return -1;
}

// A mark is not erased when its directory is untagged, only switched off, so a result that is not
// null still needs its `marked` field read.
DirMark* Browser::mark_of(const std::string& path) {
  for (DirMark& m : marks_)
    if (m.path == path) return &m;
  return nullptr;
}

// Takes one file into the PR array or marks one directory. 0 means that the caller may go on, even
// if the entry was passed over; -1 comes only when the tag limit has been exceeded, and ends a
// tree walk.
int Browser::add(const std::string& dir, const housekeeping::DirEntry& e) {
  // Both are packed DOS dates: an entry dated after the limit is passed over, and a limit of 0
  // switches the test off. It stands ahead of the directory branch, so it holds for directories
  // too.
  if (p_.run.age_limit != 0 && e.date > p_.run.age_limit) return 0;
  if (e.name.empty() || e.name[0] == '<' || e.name[0] == '.') return 0;
  const std::string path = joined(dir, e.name);
  if (e.attribute & dos::attr::kDirectory) {
    if (DirMark* m = mark_of(path))
      m->marked = true;
    else
      marks_.push_back({path, true});
    return 0;
  }
  // A file that is already tagged is not added or counted twice, for instance when its directory
  // is tagged after it.
  if (pr_index(path) >= 0) return 0;
  if (catalog::protected_file(p_.dos, p_.catalog.program_dir, path)) return 0;  // never archived
  // The size fields are 32-bit signed and the path field holds 99
  // characters: such a file cannot be described and is left where it is.
  if (e.too_large || e.size > uint32_t(INT32_MAX - 1)) {
    frame_.report(base::strprintf("%s is too large to archive", path.c_str()));
    return 0;
  }
  if (path.size() >= archive::proc::kPathSize) {
    frame_.report(archive::path_too_long_text(path));
    return 0;
  }
  auto rec = std::make_unique<archive::PROCESS>();
  rec->path = path;
  rec->fdate = e.date;
  rec->ftime = e.time;
  rec->fsize = int32_t(e.size);
  rec->fattr = e.attribute;
  // With descriptions on, the question comes for each file, also in the middle of a tree walk.
  // Only an answer of 1 stores the text, cut to the length the record can hold.
  if (frame_.descriptions()) {
    std::string d;
    if (frame_.description_prompt(e.name, d) == 1) rec->desc = d.substr(0, archive::proc::kMaxDesc);
  }
  list_.total_bytes += rec->fsize;
  // The record past the limit stays and is archived: the figures count it.
  count_tag(*rec, 1);
  // The move leaves `rec` empty, so everything that reads the record has to stand above this line.
  list_.pr.push_back(std::move(rec));
  stats_.files_tagged = list_.count();
  show_statistics();
  // Tested after the record went in, so the array can hold one more than kMaxTagged. From then on
  // ARCTAG() refuses at its start.
  if (list_.count() > kMaxTagged) {
    frame_.report("Maximum amount of files tagged");
    return -1;
  }
  return 0;
}

// Asks DOS once per drive and remembers the answer. A drive that cannot be read gets 1, with which
// allocation() returns the plain file size.
uint32_t Browser::cluster_of(char drive) {
  drive = base::upper(drive);
  auto it = clusters_.find(drive);
  if (it != clusters_.end()) return it->second;
  dos::DiskSpace ds;
  const uint32_t c =
      p_.dos.disk_space(drive, ds) == 0 ? std::max<uint32_t>(1, ds.cluster_bytes) : 1;
  clusters_[drive] = c;
  return c;
}

// `delta` is 1 for a new tag and -1 for a removed one. The space is rounded with the cluster size
// of the file's own drive, which need not be the one on show: 5000 bytes on a drive with clusters
// of 4096 count as 8192.
void Browser::count_tag(const archive::PROCESS& rec, int delta) {
  const char drive = rec.path.empty() ? dir_[0] : rec.path[0];
  const int64_t a = delta * allocation(rec.fsize, cluster_of(drive));
  stats_.space_tagged += a;
  // Only what leaves the drive on show frees space on it.
  if (base::upper(drive) == base::upper(dir_[0])) stats_.projected += a;
}

// The exact reverse of the bookkeeping in add(). A path that is not tagged changes nothing, so
// untag() can call it for every file it meets.
void Browser::remove_file(const std::string& path) {
  const int i = pr_index(path);
  if (i < 0) return;
  list_.total_bytes -= list_.pr[size_t(i)]->fsize;
  // Moved out of the array first, because count_tag() still needs the record after its slot is
  // erased.
  const std::unique_ptr<archive::PROCESS> rec = std::move(list_.pr[size_t(i)]);
  list_.pr.erase(list_.pr.begin() + i);
  count_tag(*rec, -1);
  stats_.files_tagged = list_.count();
  show_statistics();
}

void Browser::count_unshown(const std::string& dir) {
  std::string key = dir;
  if (key.size() > 3 && key.back() == '\\') key.pop_back();
  if (!unshown_.count(key)) unshown_[key] = p_.dos.unshown_names(key);
}

uint32_t Browser::unshown() const {
  uint32_t n = 0;
  for (const auto& [dir, count] : unshown_) n += count;
  return n;
}

// Calls `each` for every entry of the tree under `root`, one directory at a time, until it returns
// something other than 0, which becomes the result. gather() uses the same dirs_ for its own
// search, so a walk must not begin inside that loop.
template <typename Each>
int Browser::walk(const std::string& root, Each each) {
  dirs_.preset_start = root;
  std::string dir;
  int rc = 0;
  for (int step = housekeeping::DIRWALK(dirs_, 0, root[0], dir); step == 0 && rc == 0;
       step = housekeeping::DIRWALK(dirs_, 1, root[0], dir)) {
    count_unshown(dir);
    housekeeping::DirEntry e;
    while (rc == 0 && housekeeping::DIRWALK_ENTRY(p_.dos, dirs_, e) == 0) rc = each(dir, e);
  }
  // Made after an early stop as well, so every walk that was begun with 0 is ended with 2.
  housekeeping::DIRWALK(dirs_, 2, root[0], dir);
  return rc;
}

// Tags the entry on one row, and for a directory, after a question, everything below it. The hook
// in run_listing() ignores the result and reads the entry's `tagged` field, so each path has to
// leave that field as the screen should show it.
int Browser::ARCTAG(int item) {
  if (list_.count() > kMaxTagged) {
    frame_.report("Maximum amount of files tagged");
    return -1;
  }
  Entry& e = entries_.at(size_t(item));
  if (e.name == "." || e.name == "..") return -1;  // " <ROOT>", " <PARENT>"
  if (!e.directory() &&
      catalog::protected_file(p_.dos, p_.catalog.program_dir, full_path(e.name))) {
    const std::string path = full_path(e.name);
    const char* why = catalog::own_file(p_.catalog.program_dir, path)
                          ? "%s belongs to the catalogue and is never archived"
                          : "%s holds archive diskettes and is never archived";
    ui::message_box(p_.screen, -1, -1, {base::strprintf(why, path.c_str())});
    return -2;
  }
  e.tagged = 1;
  if (!e.directory()) {
    // Past the limit the record stays, and so does the tag on screen.
    return add(dir_, found_of(e));
  }
  const std::string path = full_path(e.name);
  // The help topic belongs to the whole program, so it is put back once the question is answered.
  const uint16_t topic = p_.help_topic;
  p_.help_topic = base::topic::ManualTagTree;
  const int answer = ui::yes_no(
      p_.screen, -1, -1,
      {base::strprintf("%s is marked.  Process all files within it? (Y/N)", path.c_str())});
  p_.help_topic = topic;
  // Nothing has reached marks_ or the PR array yet, so taking back the tag set above is enough.
  if (answer != 1) {
    e.tagged = 0;
    return -2;
  }
  if (DirMark* m = mark_of(path))
    m->marked = true;
  else
    marks_.push_back({path, true});
  // A tree beyond the tag limit stops at the limit (reported once).
  walk(path, [this](const std::string& dir, const housekeeping::DirEntry& f) {
    return add(dir, f) == -1 ? -1 : 0;
  });
  return 0;
}

// Undoes ARCTAG() without a question. For a directory it walks the tree again, switching off the
// marks and removing each file that has a record.
void Browser::untag(int item) {
  Entry& e = entries_.at(size_t(item));
  e.tagged = 0;
  const std::string path = full_path(e.name);
  if (!e.directory()) {
    remove_file(path);
    return;
  }
  if (DirMark* m = mark_of(path)) m->marked = false;
  walk(path, [this](const std::string& dir, const housekeeping::DirEntry& f) {
    // The same names that add() passes over, so there is nothing of theirs to undo.
    if (f.name.empty() || f.name[0] == '.') return 0;
    const std::string p = joined(dir, f.name);
    if (f.attribute & dos::attr::kDirectory) {
      if (DirMark* m = mark_of(p)) m->marked = false;
    } else {
      remove_file(p);
    }
    return 0;
  });
}

// ---------------------------------------------------------------------------
// Listing a directory.

bool Browser::COPYDATA(const std::string& dir, const housekeeping::DirEntry& found) {
  // False tells gather() that the array is full and the rest of the directory will not be listed.
  if (int(entries_.size()) >= kMaxEntries) return false;
  Entry e;
  e.attribute = found.attribute;
  e.ftime = found.time;
  e.fdate = found.date;
  e.fsize = int32_t(std::min<uint32_t>(found.size, INT32_MAX));
  e.name = found.name;
  const std::string path = joined(dir, found.name);
  const DirMark* m = mark_of(path);
  // The tag is worked out from the PR array and the marks, which is how tags reappear when the
  // user comes back to a directory.
  e.tagged = pr_index(path) >= 0 || (m && m->marked) ? 1 : 0;
  entries_.push_back(std::move(e));
  return true;
}

// Has to follow every change to the order of entries_: the list hands back row numbers, and row i
// of fx_ must describe entry i.
void Browser::MAKEFX() {
  fx_.clear();
  fx_.reserve(entries_.size());
  for (const Entry& e : entries_) fx_.push_back({e.tagged, display_line(e)});
}

void Browser::sort(SortOrder order) {
  sort_entries(entries_, order);
  MAKEFX();
}

void Browser::sort_menu() {
  const uint16_t topic = p_.help_topic;
  p_.help_topic = base::topic::ManualSortOrder;
  ui::Menu m(-1, -1, "Change Sort order",
             {{"Date descending  "}, {"Name ascending  "}, {"Size descending  "}, {"Extension"}});
  const int item = ui::menu(p_.screen, m);
  p_.help_topic = topic;
  // Items count from 1 and SortOrder values from 0, so the menu rows have to stand in the order of
  // those values. Any other result leaves the list as it is.
  if (item >= 1 && item <= 4) sort(SortOrder(item - 1));
}

// Makes dir_ current, reads it into entries_ and shows its figures. True means that there were
// more entries than the array holds.
bool Browser::gather() {
  dos::Dos& dos = p_.dos;
  entries_.clear();
  fx_.clear();
  ui::WinId w = ui::wait_window(p_.screen, -1, -1, "Now gathering file information.");
  (void)dos.set_current_drive(dir_[0]);  // the folder was chosen on it
  (void)dos.change_dir(dir_);            // the gathering finds what is there
  // Read back from DOS instead of kept, so the list is headed by the directory that is really
  // current, even when the change did not succeed.
  dir_ = archive::full_current(dos, dir_[0]);
  if (dir_.size() > 3 && dir_.back() == '\\') dir_.pop_back();
  count_unshown(dir_);
  bool overflow = false;
  int64_t bytes = 0;
  housekeeping::DirEntry found;
  for (int r = housekeeping::DIRFIRST(dos, dirs_, joined(dir_, "*.*"), kListed, found); r == 0;
       r = housekeeping::DIRNEXT(dos, dirs_, found)) {
    if (!COPYDATA(dir_, found)) {
      overflow = true;
      break;
    }
    // Adds the size as stored in the entry, so the total covers just the entries listed.
    bytes += entries_.back().fsize;
  }
  show_directory_figures(int(entries_.size()), bytes);
  // A new listing starts in date order; an order picked from the menu lasts until the next
  // gathering. This call also builds fx_, which was emptied above.
  sort(SortOrder::DateDescending);
  p_.screen.close_window(w);
  // More entries than the array holds: the first ones are listed and the
  // browser goes on (tags made so far are kept).
  if (overflow) frame_.report("COPYDATA:  Maximum amount of files met.");
  return overflow;
}

// ---------------------------------------------------------------------------
// The statistics window.

void Browser::drive_statistics() {
  // Reads the figures of the drive dir_ is on. If DOS gives none, used and free space stay 0 and
  // the cluster size 1.
  dos::DiskSpace ds;
  stats_.cluster = 1;
  stats_.used = stats_.free = 0;
  if (p_.dos.disk_space(dir_[0], ds) == 0) {
    stats_.cluster = std::max<uint32_t>(1, ds.cluster_bytes);
    stats_.free = int64_t(ds.free_bytes);
    stats_.used = int64_t(ds.total_bytes) - stats_.free;
  }
  // Stored before the recount below, because count_tag() takes its cluster size from this table.
  clusters_[base::upper(dir_[0])] = stats_.cluster;
  // The tags stay across drives: their figures are counted again.
  stats_.projected = stats_.free;
  // Both sums start afresh. With 8192 bytes tagged on C and 4096 on D, showing D gives 12288
  // tagged, but a projected space of only the free bytes plus 4096.
  stats_.space_tagged = 0;
  for (const auto& rec : list_.pr) count_tag(*rec, 1);
  stats_.files_tagged = list_.count();
}

void Browser::open_statistics() {
  ui::Toolkit& tk = p_.screen;
  stats_window_ = ui::Window::open(tk, kStatsTop, kStatsLeft, kStatsBottom, kStatsRight);
  const uint8_t a = tk.window_colours(stats_window_).normal;
  // Every label on the row above its figure.
  const char* labels[] = {"Used:              ", "Free:              ", "Projected freespace",
                          "Space tagged:",       "Files tagged:",       "Files in dir",
                          "Characters in dir"};
  tk.print(stats_window_, 1, 1, "Drive statistics", a);
  // Label 0 goes to screen row 7 - 1 = 6 and label 6 to row 18, each just above its figure. Taking
  // off kStatsTop turns the screen row into a row of the window.
  for (int i = 0; i < int(std::size(labels)); ++i)
    tk.print(stats_window_, kUsedRow - 1 + 2 * i - kStatsTop, 1, labels[i], a);
  frame_.working(true);
  drive_statistics();
  frame_.working(false);
  show_statistics();
}

void Browser::show_statistics() {
  // The tags can change while no window is open; the figures are then kept in stats_ and nothing
  // is drawn.
  if (!stats_window_.is_open()) return;
  ui::Toolkit& tk = p_.screen;
  const uint8_t a = tk.window_colours(stats_window_).normal;
  auto at = [&](int row, const std::string& text) {
    tk.print(stats_window_, row - kStatsTop, kFigureColumn - kStatsLeft, figure_text(text), a);
  };
  auto number = [](int64_t n) { return base::with_commas(long(n)); };
  at(kUsedRow, number(stats_.used));
  at(kFreeRow, number(stats_.free));
  at(kProjectedRow, number(stats_.projected));
  at(kTaggedSpaceRow, number(stats_.space_tagged));
  at(kTaggedFilesRow, std::to_string(stats_.files_tagged));
}

// Kept apart from show_statistics() because these two figures come from gather() and are not
// stored in stats_.
void Browser::show_directory_figures(int count, int64_t bytes) {
  if (!stats_window_.is_open()) return;
  ui::Toolkit& tk = p_.screen;
  const uint8_t a = tk.window_colours(stats_window_).normal;
  tk.print(stats_window_, kCountRow - kStatsTop, kFigureColumn - kStatsLeft,
           figure_text(std::to_string(count)), a);
  tk.print(stats_window_, kBytesRow - kStatsTop, kFigureColumn - kStatsLeft,
           figure_text(base::with_commas(long(bytes))), a);
}

// ---------------------------------------------------------------------------
// The browser.

void Browser::view(int item) {
  const Entry& e = entries_.at(size_t(item));
  viewer::Entry v;
  v.attribute = e.attribute;
  v.time = e.ftime;
  v.date = e.fdate;
  v.size = e.fsize;
  v.name = e.name;
  v.path = full_path(e.name);
  v.date_text = date_text(e.fdate, e.ftime);
  v.time_text = time_text(e.fdate, e.ftime);
  viewer::ZOLTVIEW(p_, frame_, v);
}

// Connects the list to this browser, opens it on fx_ and returns its result. The hooks get a row
// number, which is good for entries_ as long as fx_ has been rebuilt after the last sort.
int Browser::run_listing() {
  restore::ListBrowser& b = list_browser_;
  b.manual = true;
  b.hooks.tag_directories = true;
  b.hooks.tag_check = [this](int i) {
    // Tagged as the entry stands afterwards: a file past the tag limit
    // keeps its record, and its tag.
    ARCTAG(i);
    return entries_.at(size_t(i)).tagged != 0;
  };
  b.hooks.untag_step = [this](int i) { untag(i); };
  b.hooks.sort = [this] { sort_menu(); };
  b.hooks.view = [this](int i) { view(i); };
  b.hooks.enter_archive = [this] { frame_.expiration_prompt(); };
  b.hooks.indicator = frame_.descriptions();
  // Reads the indicator at the moment of the call, so it passes on the value the list has just
  // set.
  b.hooks.indicator_changed = [this] { frame_.set_descriptions(list_browser_.hooks.indicator); };
  b.host_row = kHostNameRow;
  b.hooks.host_name = [this](int i) {
    const Entry& e = entries_.at(size_t(i));
    if (e.name == "." || e.name == "..") return std::string();
    std::string dir = dir_;
    base::add_backslash(dir);
    return restore::host_name_text(p_.dos, dir, e.name);
  };
  // Directories deeper than the table share its last slot.
  const int depth = std::clamp(depth_of(dir_), 0, kDepths - 1);
  b.current = positions_[size_t(depth)];
  b.first = 0;
  p_.help_topic = base::topic::ManualSelection;
  // The place of a key in this list decides the result scandisk() tests: Esc gives 0, F10 gives -1
  // and F4 gives -2. A positive result is the chosen row plus 1.
  return b.open_list(&fx_, dir_, 2, 1, 22, 51, {ui::key::Esc, ui::key::F10, ui::key::F4});
}

// Asks again until a usable drive is given or Esc leaves everything as it was.
int Browser::change_drive() {
  dos::Dos& dos = p_.dos;
  for (;;) {
    p_.help_topic = base::topic::ManualDrive;
    std::string text;
    if (ui::text_prompt(p_.screen, 12, 5, "Enter new drive letter", text, 1, true) == ui::key::Esc)
      return 0;
    // An empty answer becomes 0, which is not a letter and so is reported as invalid. The cast
    // keeps characters above 127 from reaching toupper() as negative numbers.
    const char letter = text.empty() ? 0 : char(std::toupper(static_cast<unsigned char>(text[0])));
    if (std::isalpha(static_cast<unsigned char>(letter)) && dos.drive_exists(letter) &&
        dos.set_current_drive(letter) == 0) {
      // Set before the statistics are taken, since drive_statistics() reads the drive from dir_.
      dir_ = archive::full_current(dos, letter);
      p_.work_drive = letter;
      drive_statistics();
      show_statistics();
      return 0;
    }
    frame_.report("Invalid drive entered");
  }
}

// Remembers the cursor for the present depth, then works out the target and enters it. dir_
// changes only when DOS has accepted the new directory.
int Browser::enter_directory(int item) {
  const int depth = std::clamp(depth_of(dir_), 0, kDepths - 1);
  positions_[size_t(depth)] = list_browser_.current;
  const Entry& e = entries_.at(size_t(item));
  std::string target;
  if (e.name == "..") {
    const size_t cut = dir_.rfind('\\');
    // From C:\A\B the last backslash is at 4, which leaves C:\A. From C:\A it is at 2, and the
    // first three characters are taken so that the root keeps its backslash.
    target = cut == std::string::npos || cut <= 2 ? dir_.substr(0, 3) : dir_.substr(0, cut);
  } else if (e.name == ".") {
    // The root's own place is in slot 1, as depth_of() gives 1 for it, so the root list opens at
    // its start too.
    std::fill(positions_.begin() + 1, positions_.end(), 0);
    target = dir_.substr(0, 3);
  } else {
    target = full_path(e.name);
  }
  if (p_.dos.change_dir(target) != 0) return -1;
  dir_ = target;
  return 0;
}

// list_ is left alone on purpose: after F10 it holds the tagged files, which are the result. When
// the user quits, scandisk() releases it separately.
void Browser::free_all() {
  entries_.clear();
  fx_.clear();
  marks_.clear();
  stats_window_.close();
}

bool Browser::quit_confirmed() {
  p_.help_topic = base::topic::ManualQuit;
  return ui::yes_no(p_.screen, -1, -1,
                    {"You have files tagged for archvial.  Are you sure you want to quit?"}) == 1;
}

// Runs the browser from the current drive and directory. kFinished leaves the tagged files in
// list_; kAbandoned means that they have been released.
int Browser::scandisk(const std::string&) {
  dos::Dos& dos = p_.dos;
  positions_.fill(0);
  dir_ = archive::full_current(dos, dos.current_drive());
  if (dir_.size() > 3 && dir_.back() == '\\') dir_.pop_back();
  // Clears whatever an earlier run left behind, so that the figures and the tags start from
  // nothing.
  list_ = archive::ProcessList{};
  marks_.clear();
  unshown_.clear();
  stats_ = Statistics{};
  frame_.title_line("Select files for archival");
  // Opened ahead of the loop because gather() prints the directory figures into this window.
  open_statistics();
  for (;;) {
    gather();
    const int rc = run_listing();
    if (rc == 0) {  // Esc
      // The question comes only when files are tagged. After a no, the directory is gathered and
      // listed again with its tags.
      if (list_.count() > 0 && !quit_confirmed()) continue;
      archive::free_pr(list_, frame_);
      free_all();
      return kAbandoned;
    }
    if (rc == -1) break;  // F10
    if (rc == -2) {       // F4
      change_drive();
      continue;
    }
    if (rc > 0 && enter_directory(rc - 1) != 0) break;
  }
  free_all();
  return kFinished;
}

}  // namespace manual
