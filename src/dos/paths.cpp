// Path resolution: drive letters and current directories.
//
// Paths: an optional "X:" prefix, '\' or '/' between components, relative
// to the drive's current directory; "." is skipped and ".." never climbs
// above the root. Every folder component must be a valid 8.3 name (else 3,
// path not found). A last component that is not a valid 8.3 name gives 2
// (file not found) where a file is looked up and 3 where one is to be made.
#include <cctype>
#include <cstring>

#include "base/text.h"
#include "dos/dos.h"
#include "dos/open_file.h"

namespace dos {

std::string join_path(const std::string& dir, const std::string& name) {
  if (name.empty()) return dir;
  return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

std::string Dos::host_path(const std::string& path) {
  char letter = 0;
  std::string absolute;
  if (resolve(path, letter, absolute) != 0) return {};
  Drive* d = drive(letter);
  return d ? d->host_path(absolute) : std::string();
}

int Dos::resolve(const std::string& path, char& letter, std::string& absolute) const {
  letter = current_;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') {
    unsigned char c = static_cast<unsigned char>(path[0]);
    if (!std::isalpha(c) || c >= 0x80) return kInvalidDrive;
    letter = char(std::toupper(c));
    i = 2;
  }
  if (!drive_exists(letter)) return kInvalidDrive;
  std::vector<std::string> comps;
  bool abs = i < path.size() && (path[i] == '\\' || path[i] == '/');
  if (!abs) {
    auto it = cwd_.find(letter);
    std::string cwd = it == cwd_.end() ? "\\" : it->second;
    size_t a = 1;
    while (a < cwd.size()) {
      size_t b = cwd.find('\\', a);
      if (b == std::string::npos) b = cwd.size();
      if (b > a) comps.push_back(cwd.substr(a, b - a));
      a = b + 1;
    }
  }
  while (i <= path.size()) {
    size_t j = path.find_first_of("\\/", i);
    if (j == std::string::npos) j = path.size();
    std::string c = path.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    while (!c.empty() && c.back() == '.') c.pop_back();  // "NAME." is "NAME"
    c = base::upper(c);
    if (!valid_83_name(c)) return kPathNotFound;
    comps.push_back(c);
  }
  absolute.clear();
  for (const auto& c : comps) absolute += "\\" + c;
  if (absolute.empty()) absolute.push_back('\\');
  return kOk;
}

std::string Dos::full_path(const std::string& path) const {
  char letter;
  std::string abs;
  if (resolve(path, letter, abs)) return {};
  return std::string(1, letter) + ":" + abs;
}

// Splits a path into its resolved folder and its last component (upper
// case, not yet checked).
int Dos::split_path(const std::string& path, char& letter, std::string& dir,
                    std::string& name) const {
  size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  size_t sep = path.find_last_of("\\/");
  std::string dir_part;
  if (sep == std::string::npos || sep < start) {
    dir_part = path.substr(0, start);
    name = path.substr(start);
  } else {
    dir_part = path.substr(0, sep + 1);
    name = path.substr(sep + 1);
  }
  while (!name.empty() && name.back() == '.' && name != "." && name != "..") name.pop_back();
  name = base::upper(name);
  if (name == "." || name == "..") {
    // "X:\DIR\.." names a folder: resolve the whole path.
    if (int rc = resolve(path, letter, dir)) return rc;
    name.clear();
    return kOk;
  }
  return resolve(dir_part, letter, dir);
}

// split_path, then the drive that serves the path.
int Dos::locate_entry(const std::string& path, Located& out) const {
  if (int rc = split_path(path, out.letter, out.dir, out.name)) return rc;
  return check_drive(out.letter, out.drive);
}

// resolve, then the drive that serves the folder; out.dir is the folder.
int Dos::locate_folder(const std::string& path, Located& out) const {
  out.name.clear();
  if (int rc = resolve(path, out.letter, out.dir)) return rc;
  return check_drive(out.letter, out.drive);
}

// split_path of both names, which must be on one drive; the drive itself
// is left to the caller (into a.drive).
int Dos::locate_pair(const std::string& from, const std::string& to, Located& a, Located& b) const {
  if (int rc = split_path(from, a.letter, a.dir, a.name)) return rc;
  if (int rc = split_path(to, b.letter, b.dir, b.name)) return rc;
  return a.letter == b.letter ? kOk : kNotSameDevice;
}

}  // namespace dos
