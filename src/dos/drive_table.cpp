// The drive table: which back end serves each letter, and where the
// printer devices go.
#include "dos/drive_table.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace dos {
namespace {

// The carriage return is stripped too, so a table file with CR LF line ends parses like one with
// plain newlines.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// An unset variable and an empty one read the same.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// "~/x" -> "$HOME/x".
std::string expand_home(const std::string& path) {
  // Only the caller's own home is expanded. "~other/x", or "~/x" with HOME unset, comes back as it
  // was and later fails the parser's test for an absolute path.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    std::string home = env("HOME");
    if (!home.empty()) return home + path.substr(1);
  }
  return path;
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An image file is formatted in place, so only a file that already holds a
// diskette's worth of bytes (or nothing yet) may serve as one: any other
// file is someone's data.
std::string image_file_problem(const std::string& path) {
  struct stat st;
  // A file that does not exist yet is accepted, while any other failure to stat it is a problem.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : "cannot be read";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  // Each size is the type's nominal kilobytes times 1024: 360K is 360 * 1024 = 368640, and 1.44M
  // is 1440 * 1024 = 1474560. The match must be exact.
  static const off_t kDisketteBytes[] = {368640, 737280, 1228800, 1474560, 2949120};
  if (st.st_size == 0) return "";
  for (off_t n : kDisketteBytes)
    if (st.st_size == n) return "";
  return "is " + std::to_string(st.st_size) +
         " bytes, not the size of a diskette (360K, 720K, 1.2M, 1.44M or 2.88M) nor empty";
}

}  // namespace

// Splits the text into entries first, then reads each as key and value, stopping at the first bad
// one. Printers are gathered in a local table and handed over only at the end, so a failed parse
// leaves the caller's `printers` untouched.
std::map<char, DriveSpec> parse_drive_table(const std::string& text, std::string& error,
                                            PrinterTable* printers) {
  std::map<char, DriveSpec> table;
  PrinterTable found_printers;
  error.clear();
  std::string entry;
  std::vector<std::string> entries;
  for (char c : text) {
    // There is no quoting, so neither a path nor a printer command can contain ';'. It ends a
    // comment as well: in "# old;C=/x" the C entry still counts.
    if (c == ';' || c == '\n') {
      entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  // The last entry has no separator after it; if it is empty, the loop below skips it.
  entries.push_back(entry);
  // Drops the drives read so far too, so that an error comes with an empty table.
  auto fail = [&](const std::string& e, const std::string& why) {
    error = "drive table entry \"" + e + "\": " + why;
    table.clear();
    return table;
  };
  for (const std::string& raw : entries) {
    std::string e = trim(raw);
    if (e.empty() || e[0] == '#') continue;
    // Only the first '=' divides the entry; later ones belong to the value, as in "LPT1=lp -o
    // a=b".
    size_t eq = e.find('=');
    if (eq == std::string::npos) return fail(e, "expected X=folder or X=kind:path");
    std::string key = trim(e.substr(0, eq));
    std::string value = trim(e.substr(eq + 1));
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    // DOS spellings with a colon are accepted: "c:" becomes "C" and "lpt1:" becomes "LPT1".
    if (!key.empty() && key.back() == ':') key = trim(key.substr(0, key.size() - 1));
    if (key == "PRN" || key == "LPT1" || key == "LPT2" || key == "LPT3") {
      if (value.empty()) return fail(e, "printer target missing");
      // A file target is stored with its home folder expanded. A command is stored as written,
      // including a "cmd:" prefix, so whoever uses the table has to handle both forms.
      if (value.rfind("file:", 0) == 0) {
        std::string path = expand_home(value.substr(5));
        if (path.empty() || path[0] != '/') return fail(e, "printer file must be an absolute path");
        value = "file:" + path;
      } else if (value.rfind("cmd:", 0) == 0 && trim(value.substr(4)).empty()) {
        return fail(e, "printer command missing");
      }
      if (found_printers.count(key)) return fail(e, "printer given twice");
      found_printers[key] = value;
      continue;
    }
    if (key.size() != 1 || key[0] < 'A' || key[0] > 'Z')
      return fail(e, "the drive must be a letter A to Z (or PRN, LPT1, LPT2)");
    char letter = key[0];
    if (table.count(letter)) return fail(e, std::string("drive ") + letter + ": given twice");
    DriveSpec entry;
    // Every prefix ends in its colon, so "diskette:" cannot match "diskette-360K:" and the order
    // of the rows does not matter. The forms without a size mean 1.44M.
    static const struct {
      const char* prefix;
      const char* type;
      DriveSpec::Kind kind;
    } kDiskettes[] = {{"diskette:", "1.44M", DriveSpec::Kind::DisketteBox},
                      {"diskette-360K:", "360K", DriveSpec::Kind::DisketteBox},
                      {"diskette-720K:", "720K", DriveSpec::Kind::DisketteBox},
                      {"diskette-1.2M:", "1.2M", DriveSpec::Kind::DisketteBox},
                      {"diskette-1.44M:", "1.44M", DriveSpec::Kind::DisketteBox},
                      {"diskette-2.88M:", "2.88M", DriveSpec::Kind::DisketteBox},
                      {"device:", "1.44M", DriveSpec::Kind::Device},
                      {"device-360K:", "360K", DriveSpec::Kind::Device},
                      {"device-720K:", "720K", DriveSpec::Kind::Device},
                      {"device-1.2M:", "1.2M", DriveSpec::Kind::Device},
                      {"device-1.44M:", "1.44M", DriveSpec::Kind::Device},
                      {"device-2.88M:", "2.88M", DriveSpec::Kind::Device}};
    std::string path;
    bool matched = false;
    for (const auto& k : kDiskettes) {
      std::string p = k.prefix;
      if (value.size() >= p.size()) {
        std::string head = value.substr(0, p.size());
        // Both sides are lowered for the comparison only: "DISKETTE-720k:/box" matches
        // "diskette-720K:", takes the type "720K" from the row and leaves "/box" as the path.
        std::string lp = p, lh = head;
        for (char& c : lp) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : lh) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lp == lh) {
          entry.kind = k.kind;
          entry.diskette_type = k.type;
          path = value.substr(p.size());
          matched = true;
          break;
        }
      }
    }
    // The order of these tests matters. A value such as "diskette-800K:/x" must be caught as an
    // unknown type before the general test for an unknown kind. A colon inside a path that starts
    // with '/' or '~' is part of a folder name, so "/a:b" is a fixed drive.
    if (!matched) {
      if (value.rfind("image:", 0) == 0) {
        entry.kind = DriveSpec::Kind::Image;
        path = value.substr(6);
      } else if (value.rfind("diskette", 0) == 0 || value.rfind("device", 0) == 0) {
        return fail(e, "unknown diskette type (360K, 720K, 1.2M, 1.44M or 2.88M)");
      } else if (value.find(':') != std::string::npos && value[0] != '/' && value[0] != '~') {
        return fail(e, "unknown kind \"" + value.substr(0, value.find(':')) + "\"");
      } else {
        entry.kind = DriveSpec::Kind::Fixed;
        path = value;
      }
    }
    // Trimmed again because blanks may follow the prefix, as in "diskette: /box".
    path = expand_home(trim(path));
    if (path.empty()) return fail(e, "path missing");
    // Trailing slashes go after this test, so "/box//" is stored as "/box", but the root stays
    // "/".
    if (path[0] != '/') return fail(e, "the path must be absolute");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    entry.host_path = path;
    table[letter] = entry;
  }
  // A table holding only printers is an error too.
  if (table.empty()) {
    error = "the drive table names no drive";
    return table;
  }
  if (printers) *printers = found_printers;
  return table;
}

std::map<char, DriveSpec> default_drive_table(const std::string& home,
                                              const std::string& xdg_data_home) {
  std::map<char, DriveSpec> table;
  DriveSpec c;
  c.kind = DriveSpec::Kind::Fixed;
  c.host_path = home.empty() ? "/" : home;
  table['C'] = c;
  DriveSpec a;
  a.kind = DriveSpec::Kind::DisketteBox;
  a.diskette_type = "1.44M";
  // A data folder that is not absolute is ignored as if unset; with home "/home/u" the box is then
  // "/home/u/.local/share/brimvale/diskettes".
  std::string data = xdg_data_home.empty() || xdg_data_home[0] != '/'
                         ? c.host_path + "/.local/share"
                         : xdg_data_home;
  a.host_path = data + "/brimvale/diskettes";
  table['A'] = a;
  return table;
}

std::string drive_table_file() {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = env("HOME") + "/.config";
  return config + "/brimvale/drives";
}

std::map<char, DriveSpec> load_drive_table(std::string& error, PrinterTable* printers) {
  error.clear();
  std::string text, source;
  // An empty variable counts as unset, so the table file is still tried.
  if (const char* v = std::getenv("BRIMVALE_DRIVES"); v && *v) {
    text = v;
    source = "BRIMVALE_DRIVES";
  } else {
    std::string file = drive_table_file();
    std::ifstream in(file);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
      source = file;
    }
  }
  // `source` tells whether a table was found, not whether it had text: an empty table file is
  // parsed and fails for naming no drive, and does not bring in the default. The default is
  // returned without the folder checks below.
  if (source.empty()) {
    if (printers) printers->clear();
    return default_drive_table(env("HOME"), env("XDG_DATA_HOME"));
  }
  auto table = parse_drive_table(text, error, printers);
  if (!error.empty()) {
    // The prefix tells the user whether the variable or the file needs correcting.
    error = source + ": " + error;
    return {};
  }
  // Only fixed drives need their folder to exist already; diskette boxes and devices are not
  // looked at here.
  for (const auto& [letter, entry] : table)
    if (entry.kind == DriveSpec::Kind::Fixed && !is_dir(entry.host_path)) {
      error = source + ": drive " + std::string(1, letter) + ": folder " + entry.host_path +
              " does not exist";
      return {};
    }
  // Runs after all folders have passed, so a missing folder is reported before a bad image,
  // whatever their letters.
  for (const auto& [letter, entry] : table)
    if (entry.kind == DriveSpec::Kind::Image) {
      std::string problem = image_file_problem(entry.host_path);
      if (problem.empty()) continue;
      error = source + ": drive " + std::string(1, letter) + ": image file " + entry.host_path +
              " " + problem;
      return {};
    }
  return table;
}

}  // namespace dos
