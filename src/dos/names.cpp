// The name services (DOS 41h, 56h, 43h, 39h, 3Ah, 3Bh, 47h, 4Eh, 4Fh).
#include "base/text.h"
#include "dos/dos.h"
#include "dos/open_file.h"

namespace dos {

// Serves the DOS calls that work on names: removing, renaming, attributes, folders and searches.
// Paths are first resolved to a drive, a folder and, for entries, a last name; unsuitable names
// are turned away here with their DOS error, and the drive does the rest. remove, rename, replace
// and set_attrib pass change_point before anything else. A search keeps its place in FindData,
// which find_first sets up and find_next hands back to the drive, while cwd_ holds the current
// folder by drive letter.
int Dos::remove(const std::string& path) {
  change_point();
  Located at;
  if (int rc = locate_entry(path, at)) return rc;
  if (at.name.empty() || !device_name(at.name).empty()) return kAccessDenied;
  if (!valid_83_name(at.name)) return kFileNotFound;
  return at.drive->remove(at.path());
}

int Dos::rename(const std::string& from, const std::string& to) {
  change_point();
  Located a, b;
  if (int rc = locate_pair(from, to, a, b)) return rc;
  if (int rc = check_drive(a.letter, a.drive)) return rc;
  if (a.name.empty() || b.name.empty() || !device_name(a.name).empty() ||
      !device_name(b.name).empty())
    return kAccessDenied;
  // A bad old name cannot exist, so the file is not found; a bad new name counts as a wrong path.
  if (!valid_83_name(a.name)) return kFileNotFound;
  if (!valid_83_name(b.name)) return kPathNotFound;
  return a.drive->rename(a.path(), b.path());
}

int Dos::replace(const std::string& from, const std::string& to) {
  change_point();
  Located a, b;
  if (int rc = locate_pair(from, to, a, b)) return rc;
  // Both names must lie in the same folder, a test that rename does not make here.
  if (a.dir != b.dir) return kAccessDenied;
  if (int rc = check_drive(a.letter, a.drive)) return rc;
  if (a.name.empty() || b.name.empty() || !device_name(a.name).empty() ||
      !device_name(b.name).empty() || !valid_83_name(a.name) || !valid_83_name(b.name))
    return kAccessDenied;
  return a.drive->replace(a.path(), b.path());
}

int Dos::get_attrib(const std::string& path, uint8_t& attrib) {
  Located at;
  if (int rc = locate_entry(path, at)) return rc;
  if (!device_name(at.name).empty()) {
    // A device shows no attributes in any folder that exists; the drive is not asked for an entry
    // of that name.
    attrib = 0;
    return at.drive->is_dir(at.dir) ? kOk : kPathNotFound;
  }
  // An empty name goes on to the drive, whereas set_attrib refuses it.
  if (!at.name.empty() && !valid_83_name(at.name)) return kFileNotFound;
  return at.drive->get_attrib(at.path(), attrib);
}

int Dos::set_attrib(const std::string& path, uint8_t attrib) {
  change_point();
  Located at;
  if (int rc = locate_entry(path, at)) return rc;
  if (at.name.empty() || !device_name(at.name).empty()) return kAccessDenied;
  if (!valid_83_name(at.name)) return kFileNotFound;
  return at.drive->set_attrib(at.path(), attrib);
}

int Dos::make_dir(const std::string& path) { return make_dir_named(path, {}); }

int Dos::make_dir_named(const std::string& path, const std::string& host) {
  Located at;
  if (int rc = locate_folder(path, at)) return rc;
  if (at.dir == "\\") return kAccessDenied;
  // Looks at the last component alone: \A\NUL is refused because of NUL.
  if (!device_name(at.dir.substr(at.dir.rfind('\\') + 1)).empty()) return kAccessDenied;
  return host.empty() ? at.drive->make_dir(at.dir) : at.drive->make_dir_named(at.dir, host);
}

int Dos::remove_dir(const std::string& path) {
  Located at;
  if (int rc = locate_folder(path, at)) return rc;
  if (at.dir == "\\" || at.dir == cwd_[at.letter]) return kCurrentDirectory;
  return at.drive->remove_dir(at.dir);
}

bool Dos::directory_empty(const std::string& path) {
  FindData fd;
  const uint8_t every = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory;
  // The entries "." and ".." do not count; the first other one settles the answer.
  for (int r = find_first(path + "\\*.*", every, fd); r == 0; r = find_next(fd))
    if (fd.name != "." && fd.name != "..") return false;
  // The search may not show everything, so the drive is also asked for hidden entries. A path that
  // cannot be resolved counts as not empty.
  Located at;
  if (locate_folder(path, at) != 0) return false;
  return !at.drive->holds_hidden_entries(at.dir);
}

int Dos::change_dir(const std::string& path) {
  Located at;
  if (int rc = locate_folder(path, at)) return rc;
  // Checked before cwd_ is changed, so a failed call leaves the current folder as it was.
  if (!at.drive->is_dir(at.dir)) return kPathNotFound;
  cwd_[at.letter] = at.dir;
  return kOk;
}

int Dos::current_dir(char letter, std::string& path) {
  letter = letter == 0 ? current_ : base::upper(letter);
  if (!drive_exists(letter)) return kInvalidDrive;
  auto it = cwd_.find(letter);
  std::string cwd = it == cwd_.end() ? "\\" : it->second;
  // Folders are kept with a leading backslash but told without it: \A\B becomes A\B, and the root
  // an empty string.
  path = cwd.substr(1);
  return kOk;
}

int Dos::find_first(const std::string& pattern, uint8_t attrib, FindData& out) {
  Located at;
  if (int rc = locate_entry(pattern, at)) return rc;
  if (at.name.empty()) return kPathNotFound;
  for (unsigned char c : at.name)
    if (!valid_name_char(c) && c != '?' && c != '*' && c != '.') return kFileNotFound;
  // At most one dot: with two, the first and last positions differ; with none, both are npos and
  // the pattern passes.
  if (at.name.find('.') != at.name.rfind('.')) return kFileNotFound;
  // Cleared so that nothing of an earlier search remains. The drive is kept as a number, C as 2,
  // which find_next turns back into a letter.
  out = FindData{};
  out.search.drive = at.letter - 'A';
  out.search.dir = at.dir;
  out.search.pattern = at.name;
  out.search.attrib = attrib;
  return at.drive->find(out);
}

int Dos::find_next(FindData& data) {
  // A number outside A to Z names no drive, so the search simply ends instead of giving a drive
  // error.
  if (data.search.drive < 0 || data.search.drive > 25) return kNoMoreFiles;
  Drive* d;
  if (int rc = check_drive(char('A' + data.search.drive), d)) return rc;
  return d->find(data);
}

}  // namespace dos
