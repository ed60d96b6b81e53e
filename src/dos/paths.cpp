// Path resolution and DOS names: drive letters, current directories, 8.3
// names, wildcard matching and device names.
//
// Paths: an optional "X:" prefix, '\' or '/' between components, relative
// to the drive's current directory; "." is skipped and ".." never climbs
// above the root. Every folder component must be a valid 8.3 name (else 3,
// path not found). A last component that is not a valid 8.3 name gives 2
// (file not found) where a file is looked up and 3 where one is to be made.
#include <cctype>
#include <cstring>

#include "base/text.h"
#include "dos/open_file.h"

namespace dos {

bool valid_name_char(unsigned char c) {
  if (std::isalnum(c) && c < 0x80) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool valid_83_name(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  for (unsigned char c : base)
    if (!valid_name_char(c)) return false;
  for (unsigned char c : ext)
    if (!valid_name_char(c)) return false;
  return true;
}

bool match_83(const std::string& pattern, const std::string& name) {
  auto expand = [](const std::string& s, char out[11]) {
    std::memset(out, ' ', 11);
    if (s == "." || s == "..") {
      std::memcpy(out, s.data(), s.size());
      return;
    }
    size_t dot = s.find('.');
    std::string parts[2] = {s.substr(0, dot),
                            dot == std::string::npos ? std::string() : s.substr(dot + 1)};
    const int width[2] = {8, 3};
    int at = 0;
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < width[k] && i < int(parts[k].size()); ++i) {
        char c = parts[k][size_t(i)];
        if (c == '*') {
          for (int j = i; j < width[k]; ++j) out[at + j] = '?';
          break;
        }
        out[at + i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
      }
      at += width[k];
    }
  };
  char p[11], n[11];
  expand(pattern, p);
  expand(name, n);
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::string device_name(const std::string& component) {
  std::string up = base::upper(component);
  std::string base = up.substr(0, up.find('.'));
  static const char* const kDevices[] = {"NUL", "CON",  "PRN",  "LPT1", "LPT2", "LPT3",
                                         "AUX", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  for (const char* d : kDevices)
    if (base == d) return base;
  return {};
}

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
