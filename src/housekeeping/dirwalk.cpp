#include "housekeeping/dirwalk.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "base/report.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dos/host_attributes.h"

namespace housekeeping {
namespace {

constexpr uint8_t kSearchAll =
    dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem | dos::attr::kDirectory;
// DOS paths hold at most 64 characters, so no real tree is deeper than this;
// a damaged diskette directory that loops is not followed further.
constexpr int kMaxDepth = 32;

void fill(const dos::FindData& found, DirEntry& entry) {
  entry.name = found.name;
  entry.attribute = found.attrib;
  entry.time = found.time;
  entry.date = found.date;
  entry.size = found.size;
  entry.too_large = found.too_large;
}

// Walk-order key: the path with a backslash appended, every backslash
// counting as code 1, below any character a path can hold.
int compare_walk(const std::string& a, const std::string& b) {
  auto code = [](const std::string& s, size_t i) -> int {
    if (i == s.size()) return 1;  // the appended backslash
    uint8_t c = uint8_t(s[i]);
    return c == '\\' ? 1 : c;
  };
  size_t n = std::max(a.size(), b.size()) + 1;
  for (size_t i = 0; i < n; ++i) {
    int ca = i <= a.size() ? code(a, i) : -1;
    int cb = i <= b.size() ? code(b, i) : -1;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

void queue_path(DirState& st, const std::string& path) {
  try {
    auto it = st.queue.begin();
    while (it != st.queue.end() && compare_walk(*it, path) <= 0) ++it;
    st.queue.insert(it, path);
  } catch (const std::bad_alloc&) {
    base::terminate_program(base::exit_status::OutOfMemory,
                            "Out of space for directory name storage\n");
  }
}

bool delete_tree(dos::Dos& dos, DirState& st, const std::string& dir, int depth);

// Deletes what the current directory holds. Repeats while a pass deleted
// something, so a back end whose listing shifts under deletions still ends
// empty; what cannot be deleted stays.
void delete_contents(dos::Dos& dos, DirState& st, int depth) {
  bool progress;
  do {
    progress = false;
    int r = dos.find_first("*.*", kSearchAll, st.search);
    while (r == 0) {
      const dos::FindData found = st.search;
      if (!found.name.empty() && found.name[0] != '.') {
        if (found.attrib == dos::attr::kDirectory) {
          if (depth < kMaxDepth) {
            dos::FindData saved = st.search;
            if (delete_tree(dos, st, found.name, depth + 1)) progress = true;
            st.search = saved;
          }
        } else if (!(found.attrib & dos::attr::kDirectory)) {
          if (found.attrib & dos::attr::kReadOnly)
            (void)dos.set_attrib(found.name, 0);  // the remove below tells
          if (dos.remove(found.name) == 0) progress = true;
        }
        // A directory that is also hidden, system or read-only is left alone.
      }
      r = dos.find_next(st.search);
    }
  } while (progress);
}

// A subdirectory of the current directory; true when it was removed. One
// that cannot be entered is left as it is.
bool delete_tree(dos::Dos& dos, DirState& st, const std::string& dir, int depth) {
  if (dos.change_dir(dir) != 0) return false;
  delete_contents(dos, st, depth);
  (void)dos.change_dir("..");  // back to the parent, which exists
  return dos.remove_dir(dir) == 0;
}

}  // namespace

bool walk_order_before(const std::string& a, const std::string& b) {
  return compare_walk(a, b) < 0;
}

int DIRFIRST(dos::Dos& dos, DirState& st, const std::string& pattern, uint8_t attributes,
             DirEntry& entry) {
  int r = dos.find_first(pattern, attributes, st.search);
  if (r == 0) fill(st.search, entry);
  return r;
}

int DIRNEXT(dos::Dos& dos, DirState& st, DirEntry& entry) {
  int r = dos.find_next(st.search);
  if (r == 0) fill(st.search, entry);
  return r;
}

int DIRWALK(DirState& st, int mode, char drive, std::string& path) {
  switch (mode) {
    case 0:
      // A new walk starts from nothing left over by an unfinished one.
      st.queue.clear();
      st.entry_count = 0;
      if (!st.preset_start.empty()) {
        st.current = st.preset_start;
        base::add_backslash(st.current);
        st.preset_start.clear();
      } else {
        st.current = std::string(1, char(std::toupper(uint8_t(drive)))) + ":\\";
      }
      path = st.current;
      return 0;
    case 1:
      if (st.queue.empty()) return 1;
      st.current = st.queue.front();
      st.queue.pop_front();
      st.entry_count = 0;
      path = st.current;
      return 0;
    case 2:
      st.queue.clear();
      st.entry_count = 0;
      return 0;
    default:
      return 0;
  }
}

int DIRWALK_ENTRY(dos::Dos& dos, DirState& st, DirEntry& entry) {
  dos::FindData saved = st.search;
  st.search = st.walk_search;
  int r;
  if (st.entry_count == 0) {
    std::string pattern = st.current;
    if (pattern.size() > 3) base::add_backslash(pattern);
    r = dos.find_first(pattern + "*.*", kSearchAll, st.search);
  } else {
    r = dos.find_next(st.search);
  }
  st.walk_search = st.search;
  st.search = saved;
  if (r != 0) {
    st.entry_count = 0;
    return r;
  }
  ++st.entry_count;
  fill(st.walk_search, entry);
  if ((entry.attribute & dos::attr::kDirectory) && !entry.name.empty() && entry.name[0] != '.') {
    std::string full = st.current;
    base::add_backslash(full);
    queue_path(st, full + entry.name);
  }
  return 0;
}

// True when every directory of the tree under `dir` ("A:\\" style) can be
// listed to its end. A directory that loops back on itself (damage) fails
// the listing, so nothing is deleted from a tree that is not whole.
bool tree_is_whole(dos::Dos& dos, const std::string& dir, int depth) {
  if (depth > kMaxDepth) return false;
  dos::FindData f;
  std::vector<std::string> subdirs;
  int r = dos.find_first(dir + "*.*", kSearchAll, f);
  for (; r == 0; r = dos.find_next(f))
    if ((f.attrib & dos::attr::kDirectory) && !f.name.empty() && f.name[0] != '.')
      subdirs.push_back(dir + f.name + "\\");
  if (r != dos::kNoMoreFiles && r != dos::kFileNotFound) return false;
  for (const auto& sub : subdirs)
    if (!tree_is_whole(dos, sub, depth + 1)) return false;
  return true;
}

int CLEARDRIVE(dos::Dos& dos, DirState& st, char drive) {
  char letter = char(std::toupper(uint8_t(drive)));
  char noted = dos.current_drive();
  (void)dos.set_current_drive(letter);  // checked just below
  if (dos.current_drive() != letter) {
    if (st.reporter) st.reporter->report("Set drive default failed.");
    return 1;
  }
  if (!tree_is_whole(dos, std::string(1, letter) + ":\\", 0)) {
    (void)dos.set_current_drive(noted);  // the drive was current before
    if (st.reporter)
      st.reporter->report(base::strprintf(
          "The directories of the disk in drive %c: are damaged.  Nothing was deleted.", letter));
    return 2;
  }
  if (st.wait.open) st.wait.open(base::strprintf("  Deleting files from drive %c:  ", letter));
  dos::FindData saved = st.search;
  // The whole diskette goes, whatever directory was current on it.
  (void)dos.change_dir("\\");  // the root is always there
  DELTREE(dos, st, "*.*");
  st.search = saved;
  (void)dos.set_current_drive(noted);  // the drive was current before
  if (st.wait.close) st.wait.close();
  return 0;
}

void DELTREE(dos::Dos& dos, DirState& st, const std::string& dir) {
  // A name that cannot be entered ("*.*") leaves the current directory's
  // contents to delete; the removal at the end then fails.
  (void)dos.change_dir(dir);  // see above
  delete_contents(dos, st, 0);
  (void)dos.change_dir("..");  // back to the parent, which exists
  (void)dos.remove_dir(dir);   // fails for "*.*", as said above
}

namespace {
// Whether `level` exists as a directory.
bool directory_there(dos::Dos& dos, const std::string& level) {
  uint8_t attrib = 0;
  return dos.get_attrib(level, attrib) == 0 && (attrib & dos::attr::kDirectory);
}

}  // namespace

// A restore makes a tree folder after folder, each in one that is there:
// the levels are looked at from the deepest up to the first that is there,
// and made from there down.
int MAKEPATH(dos::Dos& dos, const std::string& path, const std::vector<std::string>& host_names,
             std::optional<uint32_t> last_bits) {
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') start = 2;
  if (start < path.size() && path[start] == '\\') ++start;
  // Where each level ends, top down.
  std::vector<size_t> ends;
  for (size_t pos = start; pos < path.size();) {
    size_t end = path.find('\\', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) ends.push_back(end);
    pos = end + 1;
  }
  size_t first_missing = ends.size();
  while (first_missing > 0 && !directory_there(dos, path.substr(0, ends[first_missing - 1])))
    --first_missing;
  for (size_t i = first_missing; i < ends.size(); ++i) {
    const std::string level = path.substr(0, ends[i]);
    const std::string host = i < host_names.size() ? host_names[i] : std::string();
    const int err = host.empty() ? dos.make_dir(level) : dos.make_dir_named(level, host);
    if (err != 0 && err != dos::kAccessDenied) {
      dos.print(base::strprintf("Error %d (%s) creating directory %s\n", err, dos::error_text(err),
                                level.c_str()));
      base::terminate_program(base::exit_status::BadSetup);
    }
    if (err == 0 && i + 1 == ends.size() && last_bits) {
      const std::string made = dos.host_path(level);
      if (!made.empty()) (void)dos::give_folder_mode(made, *last_bits);  // else the default
    }
  }
  return 0;
}

int ENSUREDIR(dos::Dos& dos, DirState& st, const std::string& path,
              const std::vector<std::string>& host_names, std::optional<uint32_t> last_bits) {
  if (st.ensured_set && path == st.ensured) return 0;
  st.ensured_set = true;
  st.ensured = path;
  if (path.size() <= 3) return 0;
  std::string dir = path;
  if (dir.back() == '\\') dir.pop_back();
  char letter =
      dir.size() >= 2 && dir[1] == ':' ? char(std::toupper(uint8_t(dir[0]))) : dos.current_drive();
  std::string noted;
  if (dos.current_dir(letter, noted) == 0 && dos.change_dir(dir) == 0) {
    (void)dos.change_dir(std::string(1, letter) + ":\\" + noted);  // it was current a moment ago
    return 0;
  }
  dos::DiskFree df;
  if (dos.free_space(letter, df) == 0 && uint64_t(df.cluster_bytes()) * df.free_clusters >= 3000) {
    MAKEPATH(dos, dir, host_names, last_bits);
    return 0;
  }
  dos.print(base::strprintf("Insufficient space on disk to hold directory %s\n", dir.c_str()));
  return -1;
}

int SETATTR(dos::Dos& dos, const std::string& path, uint8_t attributes) {
  return dos.set_attrib(path, attributes);
}

}  // namespace housekeeping
