/*
 * Keeps diskette images as plain files in a host folder, with one small text file per drive letter
 * naming the image in that drive. Nothing is held in memory, so each call sees the folder as it is
 * now. find_image is the shared lookup, and next_free_name counts upward until it finds nothing.
 * prepare_box joins the parts for a new box: folder, image, then slot, so the slot is written only
 * once its image exists.
 */
#include "dos/diskette/box.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace dos::diskette {
namespace {

// The minimum of five characters leaves at least one for the name before the extension.
bool ends_with_img(const std::string& s) {
  if (s.size() < 5) return false;
  std::string ext = s.substr(s.size() - 4);
  for (auto& c : ext) c = char(std::toupper(uint8_t(c)));
  return ext == ".IMG";
}

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Makes each leading part in turn: "/a/b" tries "/a", then "/a/b". EEXIST may also mean a plain
// file, so the final stat checks that the result is a folder.
bool make_dirs(const std::string& path) {
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    i = j + 1;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string slot_path(const std::string& box, char letter) {
  return box + "/.drive-" + char(std::toupper(uint8_t(letter)));
}

// A missing, unreadable or empty slot file gives "" alike. Trailing line ends and spaces are cut,
// so the result compares equal to a file name.
std::string read_slot(const std::string& box, char letter) {
  int fd = ::open(slot_path(box, letter).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[256];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return {};
  std::string s(buf, size_t(n));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool write_slot(const std::string& box, char letter, const std::string& image) {
  // Written beside and renamed over, so a reader never sees half a name.
  std::string path = slot_path(box, letter), tmp = path + ".new";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  bool ok = image.empty() || std::fprintf(f, "%s\n", image.c_str()) > 0;
  // fclose comes first in the condition so that the file is closed even after a failed write; it
  // also reports errors of the buffered data.
  ok = std::fclose(f) == 0 && ok;
  return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

// With '/' and '.' refused, a name that passes cannot lead out of the box folder.
bool valid_diskette_name(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!(std::isalnum(uint8_t(c)) || c == '_' || c == '-')) return false;
  return true;
}

// Returns the name with the extension found on disk, ".IMG" before ".img". Only regular files
// count.
std::string find_image(const std::string& box, const std::string& name) {
  std::string base = ends_with_img(name) ? name.substr(0, name.size() - 4) : name;
  if (!valid_diskette_name(base)) return {};
  for (const char* ext : {".IMG", ".img"}) {
    struct stat st;
    if (::stat((box + "/" + base + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      return base + ext;
  }
  return {};
}

std::vector<std::string> list_images(const std::string& box) {
  std::vector<std::string> out;
  DIR* d = ::opendir(box.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (!ends_with_img(n)) continue;
    std::string base = n.substr(0, n.size() - 4);
    if (valid_diskette_name(base)) out.push_back(base);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Takes the lowest gap: with DISK0001 and DISK0003 present it gives DISK0002.
std::string next_free_name(const std::string& box) {
  for (int i = 1;; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DISK%04d", i);
    if (find_image(box, name).empty()) return name;
  }
}

bool create_image(const std::string& path, const fat12::Geometry& g, bool formatted,
                  uint32_t serial, std::string& error) {
  // O_EXCL makes the call fail on an existing file instead of overwriting a diskette.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Growing the empty file fills it with zero bytes, which is already the whole unformatted image;
  // formatting only adds the system area at its start.
  bool ok = ::ftruncate(fd, off_t(g.bytes())) == 0;
  if (ok && formatted) {
    auto area = fat12::make_system_area(g, serial);
    ok = ::pwrite(fd, area.data(), area.size(), 0) == ssize_t(area.size());
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    // The message is built before unlink removes the partial file, since unlink may change errno.
    error = path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
  }
  return ok;
}

bool prepare_box(const std::string& box, char letter, const std::string& drive_type,
                 std::string& error) {
  if (exists(box)) return true;
  if (!make_dirs(box)) {
    error = box + ": " + std::strerror(errno);
    return false;
  }
  const fat12::DriveType* t = fat12::drive_type_by_name(drive_type);
  // An unknown drive type gets a 1.44M diskette.
  const fat12::Geometry* g = fat12::geometry_by_name(t ? t->high : "1.44M");
  std::string name = next_free_name(box) + ".IMG";
  if (!create_image(box + "/" + name, *g, false, 0, error)) return false;
  if (!write_slot(box, letter, name)) {
    error = slot_path(box, letter) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace dos::diskette
