// The name services (DOS 41h, 56h, 43h, 39h, 3Ah, 3Bh, 47h, 4Eh, 4Fh).
#include "base/text.h"
#include "dos/open_file.h"

namespace dos {

int Dos::remove(const std::string& path) {
  char letter;
  std::string dir, name;
  if (int rc = split_path(path, letter, dir, name)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (name.empty() || !device_name(name).empty()) return kAccessDenied;
  if (!valid_83_name(name)) return kFileNotFound;
  return d->remove(join_path(dir, name));
}

int Dos::rename(const std::string& from, const std::string& to) {
  char l1, l2;
  std::string d1, n1, d2, n2;
  if (int rc = split_path(from, l1, d1, n1)) return rc;
  if (int rc = split_path(to, l2, d2, n2)) return rc;
  if (l1 != l2) return kNotSameDevice;
  Drive* d;
  if (int rc = check_drive(l1, d)) return rc;
  if (n1.empty() || n2.empty() || !device_name(n1).empty() || !device_name(n2).empty())
    return kAccessDenied;
  if (!valid_83_name(n1)) return kFileNotFound;
  if (!valid_83_name(n2)) return kPathNotFound;
  return d->rename(join_path(d1, n1), join_path(d2, n2));
}

int Dos::replace(const std::string& from, const std::string& to) {
  char l1, l2;
  std::string d1, n1, d2, n2;
  if (int rc = split_path(from, l1, d1, n1)) return rc;
  if (int rc = split_path(to, l2, d2, n2)) return rc;
  if (l1 != l2) return kNotSameDevice;
  if (d1 != d2) return kAccessDenied;
  Drive* d;
  if (int rc = check_drive(l1, d)) return rc;
  if (n1.empty() || n2.empty() || !device_name(n1).empty() || !device_name(n2).empty() ||
      !valid_83_name(n1) || !valid_83_name(n2))
    return kAccessDenied;
  return d->replace(join_path(d1, n1), join_path(d2, n2));
}

int Dos::get_attrib(const std::string& path, uint8_t& attrib) {
  char letter;
  std::string dir, name;
  if (int rc = split_path(path, letter, dir, name)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (!device_name(name).empty()) {
    attrib = 0;
    return d->is_dir(dir) ? kOk : kPathNotFound;
  }
  if (!name.empty() && !valid_83_name(name)) return kFileNotFound;
  return d->get_attrib(join_path(dir, name), attrib);
}

int Dos::set_attrib(const std::string& path, uint8_t attrib) {
  char letter;
  std::string dir, name;
  if (int rc = split_path(path, letter, dir, name)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (name.empty() || !device_name(name).empty()) return kAccessDenied;
  if (!valid_83_name(name)) return kFileNotFound;
  return d->set_attrib(join_path(dir, name), attrib);
}

int Dos::make_dir(const std::string& path) {
  char letter;
  std::string abs;
  if (int rc = resolve(path, letter, abs)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (abs == "\\") return kAccessDenied;
  if (!device_name(abs.substr(abs.rfind('\\') + 1)).empty()) return kAccessDenied;
  return d->make_dir(abs);
}

int Dos::remove_dir(const std::string& path) {
  char letter;
  std::string abs;
  if (int rc = resolve(path, letter, abs)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (abs == "\\" || abs == cwd_[letter]) return kCurrentDirectory;
  return d->remove_dir(abs);
}

int Dos::change_dir(const std::string& path) {
  char letter;
  std::string abs;
  if (int rc = resolve(path, letter, abs)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (!d->is_dir(abs)) return kPathNotFound;
  cwd_[letter] = abs;
  return kOk;
}

int Dos::current_dir(char letter, std::string& path) {
  letter = letter == 0 ? current_ : base::upper(letter);
  if (!drive_exists(letter)) return kInvalidDrive;
  auto it = cwd_.find(letter);
  std::string cwd = it == cwd_.end() ? "\\" : it->second;
  path = cwd.substr(1);
  return kOk;
}

int Dos::find_first(const std::string& pattern, uint8_t attrib, FindData& out) {
  char letter;
  std::string dir, name;
  if (int rc = split_path(pattern, letter, dir, name)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  if (name.empty()) return kPathNotFound;
  for (unsigned char c : name)
    if (!valid_name_char(c) && c != '?' && c != '*' && c != '.') return kFileNotFound;
  if (name.find('.') != name.rfind('.')) return kFileNotFound;
  out = FindData{};
  out.search.drive = letter - 'A';
  out.search.dir = dir;
  out.search.pattern = name;
  out.search.attrib = attrib;
  return d->find(out);
}

int Dos::find_next(FindData& data) {
  if (data.search.drive < 0 || data.search.drive > 25) return kNoMoreFiles;
  Drive* d;
  if (int rc = check_drive(char('A' + data.search.drive), d)) return rc;
  return d->find(data);
}

}  // namespace dos
