/*
 * Runs one brim-disk command and prints its result. brim_disk sorts the options out of the
 * argument list, takes the first word left as the command and passes the others to a Tool method,
 * which returns 0, or 1 through fail. Inserting, ejecting, protecting and flawing change host
 * files of the box directly, while list, dir and image_contents mount a medium in a short-lived
 * DisketteDrive and read it through the FAT12 code. A command that needs the box calls box_of
 * first, because that checks the drive table and yields the folder from which the paths are built.
 */
#include "dos/diskette/brim_disk.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <set>

#include "dos/diskette/box.h"
#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/media.h"

namespace dos::diskette {
namespace {

// Critical errors end the call: the tool never waits for an answer.
struct FailAll : CriticalRaiser {
  int last = 0;
  CriticalAnswer raise(const CriticalError& e) override {
    last = dos_error_of_critical(e.code);
    // Fail makes DisketteDrive::critical hand the error code back, which ends the drive's retry
    // loops. Retry would keep them going for as long as the error lasts.
    return CriticalAnswer::Fail;
  }
};

// Mounts one image through the drive code; `use` runs on the drive.
int on_image(const std::string& path, const std::string& type,
             const std::function<int(Drive&)>& use) {
  // Declared before the drive, which refers to it until its own destructor has run.
  FailAll raiser;
  DisketteDrive d('A', make_image_medium(path), type, raiser, nullptr);
  return use(d);
}

const char* kUsage =
    "usage: brim-disk [--drive B:] new [--format 360K|720K|1.2M|1.44M|2.88M] [--unformatted] "
    "[NAME]\n"
    "       brim-disk insert A: NAME | eject A: | dir A:\n"
    "       brim-disk [--drive B:] protect NAME | unprotect NAME | flaw NAME TRACK... | list\n";

// Accepts one letter with or without a colon, in either case: "b" and "B:" both give 'B', while ""
// and "AB" are refused. letter is written only on success, so a failed parse leaves the caller's
// value alone.
bool parse_drive(const std::string& s, char& letter) {
  if (s.size() < 1 || s.size() > 2 || (s.size() == 2 && s[1] != ':') ||
      !std::isalpha(uint8_t(s[0])))
    return false;
  letter = char(std::toupper(uint8_t(s[0])));
  return true;
}

// Words for the codes a drive operation returns. kGeneralFailure reads as "not formatted" because
// mount gives that code for an all-zero boot sector. Codes without a case of their own are shown
// by number.
std::string error_name(int rc) {
  switch (rc) {
    case kNotReady:
      return "drive not ready (no diskette)";
    case kWriteProtect:
      return "diskette is write-protected";
    case kGeneralFailure:
      return "diskette is not formatted";
    case kUnknownMedia:
      return "not a FAT12 diskette";
    case kReadFault:
      return "read fault (bad track)";
    case kInvalidData:
      return "damaged file system";
    default:
      return "DOS error " + std::to_string(rc);
  }
}

// The state of one command run. letter picks the table entry, and through it the box; it starts as
// 'A' and is replaced by --drive or by the drive argument of insert, eject and dir. The references
// have to outlive the Tool.
struct Tool {
  const std::map<char, DriveSpec>& table;
  std::ostream& out;
  std::ostream& err;
  char letter = 'A';

  int fail(const std::string& msg) {
    err << "brim-disk: " << msg << "\n";
    return 1;
  }

  // Null both for a letter that is not in the table and for a fixed disk, so callers need a single
  // test. The pointer leads into the table itself.
  const DriveSpec* table_entry(char l) {
    auto it = table.find(l);
    return it == table.end() || it->second.kind == DriveSpec::Kind::Fixed ? nullptr : &it->second;
  }

  // The box of a diskette drive, made on first use.
  int box_of(char l, std::string& box) {
    const DriveSpec* s = table_entry(l);
    if (!s) return fail(std::string("drive ") + l + ": is not a diskette drive in the drive table");
    // An image or device drive has one fixed medium at host_path instead of a folder, so there is
    // no slot to change.
    if (s->kind != DriveSpec::Kind::DisketteBox)
      return fail(std::string("drive ") + l + ": has no diskette box (it is " +
                  (s->kind == DriveSpec::Kind::Image ? "image:" : "device:") + s->host_path + ")");
    std::string e;
    // box is filled only after this succeeds, so callers may use it only when box_of returned 0.
    if (!prepare_box(s->host_path, l, s->diskette_type, e)) return fail(e);
    box = s->host_path;
    return 0;
  }

  // Letters of the drives sharing `box`, and what each holds.
  std::map<char, std::string> slots(const std::string& box) {
    std::map<char, std::string> m;
    for (const auto& [l, s] : table)
      if (s.kind == DriveSpec::Kind::DisketteBox && s.host_path == box) {
        std::string img = read_slot(box, l);
        // Empty drives are left out, so each entry of the map is a diskette that is really in a
        // drive.
        if (!img.empty()) m[l] = img;
      }
    return m;
  }

  // On success image is the file name within the box, the same form a slot holds. cmd_insert and
  // cmd_list depend on that when they compare the two.
  int image_arg(const std::string& box, const std::string& name, std::string& image) {
    image = find_image(box, name);
    if (image.empty()) return fail("no diskette named " + name + " in " + box);
    return 0;
  }

  int cmd_new(const std::vector<std::string>& a, const std::string& format, bool unformatted) {
    std::string box;
    if (int rc = box_of(letter, box)) return rc;
    if (a.size() > 1) return fail("new takes at most one name");
    // Not null here: box_of has already returned an error for a letter without an entry.
    const DriveSpec* s = table_entry(letter);
    const fat12::DriveType* t = fat12::drive_type_by_name(s->diskette_type);
    // Without --format the diskette gets the high capacity of the drive, or 1.44M when the type
    // name is unknown, the same fallback as in the DisketteDrive constructor.
    std::string fmt = format.empty() ? (t ? t->high : "1.44M") : format;
    const fat12::Geometry* g = fat12::geometry_by_name(fmt);
    if (!g) return fail("unknown format " + fmt + " (360K, 720K, 1.2M, 1.44M or 2.88M)");
    std::string name = a.empty() ? next_free_name(box) : a[0];
    if (!valid_diskette_name(name))
      return fail("bad diskette name " + name + " (1 to 32 letters, digits, _ or -)");
    // A name in use ends the command here, before any file is written.
    if (!find_image(box, name).empty()) return fail("a diskette named " + name + " already exists");
    std::string e;
    // The serial number is the host time in seconds, cut to 32 bits.
    if (!create_image(box + "/" + name + ".IMG", *g, !unformatted, uint32_t(std::time(nullptr)), e))
      return fail(e);
    out << "new diskette " << name << " (" << g->name
        << (unformatted ? ", unformatted" : ", formatted") << ")\n";
    return 0;
  }

  int cmd_insert(const std::vector<std::string>& a) {
    // The count is tested first, so a[0] exists when it is parsed. Parsing writes into letter and
    // so overrides a --drive option.
    if (a.size() != 2 || !parse_drive(a[0], letter)) return fail("usage: brim-disk insert A: NAME");
    std::string box, image;
    if (int rc = box_of(letter, box)) return rc;
    if (int rc = image_arg(box, a[1], image)) return rc;
    // A diskette can be in one drive at a time. With DISK0001.IMG in B:, inserting it in A: is
    // refused, but inserting it again in B: passes.
    for (const auto& [l, img] : slots(box))
      if (img == image && l != letter)
        return fail(a[1] + " is in drive " + std::string(1, l) + ":; eject it first");
    // The slot is simply overwritten, so a diskette already in the drive needs no eject first.
    if (!write_slot(box, letter, image)) return fail("cannot write " + slot_path(box, letter));
    // Cuts the four characters of ".IMG": DISK0001.IMG is reported as DISK0001.
    out << image.substr(0, image.size() - 4) << " inserted in drive " << letter << ":\n";
    return 0;
  }

  int cmd_eject(const std::vector<std::string>& a) {
    if (a.size() != 1 || !parse_drive(a[0], letter)) return fail("usage: brim-disk eject A:");
    std::string box;
    if (int rc = box_of(letter, box)) return rc;
    // Read before the slot is emptied, because the message needs the name. An empty drive is
    // reported as such and still counts as success.
    std::string img = read_slot(box, letter);
    if (!write_slot(box, letter, "")) return fail("cannot write " + slot_path(box, letter));
    if (img.empty())
      out << "drive " << letter << ": was empty\n";
    else
      out << img.substr(0, img.size() - 4) << " ejected from drive " << letter << ":\n";
    return 0;
  }

  int cmd_protect(const std::vector<std::string>& a, bool on) {
    if (a.size() != 1)
      return fail(std::string("usage: brim-disk ") + (on ? "protect" : "unprotect") + " NAME");
    std::string box, image;
    if (int rc = box_of(letter, box)) return rc;
    if (int rc = image_arg(box, a[0], image)) return rc;
    std::string path = box + "/" + image;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail("cannot read " + path);
    // Protecting clears the write bits of owner, group and others; unprotecting sets only the
    // owner's. A file with mode 0664 becomes 0444 and then 0644.
    mode_t m = on ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
    // st_mode also carries the file type, which the mask removes.
    if (::chmod(path.c_str(), m & 07777) != 0)
      return fail("cannot change the permissions of " + path);
    out << a[0] << (on ? " is write-protected\n" : " is writable\n");
    return 0;
  }

  int cmd_flaw(const std::vector<std::string>& a) {
    if (a.size() < 2) return fail("usage: brim-disk flaw NAME TRACK...");
    std::string box, image;
    if (int rc = box_of(letter, box)) return rc;
    if (int rc = image_arg(box, a[0], image)) return rc;
    std::string path = box + "/" + image;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail("cannot read " + path);
    const fat12::Geometry* g = fat12::geometry_by_size(uint64_t(st.st_size));
    // A 1.44M image has 80 cylinders * 2 heads = 160 tracks, numbered 0 to 159. The same limit of
    // 160 serves for a size that fits no format.
    uint32_t tracks = g ? uint32_t(g->cylinders()) * g->heads : 160;
    // The tracks given are added to those already listed. The set drops duplicates and keeps the
    // file in ascending order.
    std::set<uint32_t> bad = read_bad_list(bad_list_path(path));
    for (size_t i = 1; i < a.size(); ++i) {
      char* end = nullptr;
      unsigned long t = std::strtoul(a[i].c_str(), &end, 10);
      // strtoul by itself would take leading blanks and signs, turning "-1" into a huge number;
      // the digit test refuses those, and *end refuses trailing text such as "5x".
      if (a[i].empty() || *end || !std::isdigit(uint8_t(a[i][0])) || t >= tracks)
        return fail("bad track " + a[i] + " (0 to " + std::to_string(tracks - 1) + ")");
      bad.insert(uint32_t(t));
    }
    // Opened only after every argument has passed, since "w" empties the file at once and a
    // mistyped track should leave the old list whole.
    FILE* f = std::fopen(bad_list_path(path).c_str(), "w");
    if (!f) return fail("cannot write " + bad_list_path(path));
    for (uint32_t t : bad) std::fprintf(f, "%u\n", t);
    std::fclose(f);
    out << a[0] << ": bad tracks";
    for (uint32_t t : bad) out << " " << t;
    out << "\n";
    return 0;
  }

  // Mounts one image through the drive code; `use` runs on the drive.
  int with_image(const std::string& path, const std::string& type,
                 const std::function<int(Drive&)>& use) {
    return on_image(path, type, use);
  }

  int cmd_list(const std::vector<std::string>& a) {
    if (!a.empty()) return fail("list takes no arguments");
    std::string box;
    if (int rc = box_of(letter, box)) return rc;
    const DriveSpec* s = table_entry(letter);
    auto held = slots(box);
    char line[160];
    std::snprintf(line, sizeof line, "%-32s %-6s %-11s %12s  %-5s %s\n", "DISKETTE", "FORMAT",
                  "PROTECTION", "FREE BYTES", "DRIVE", "HOLDS");
    out << line;
    for (const std::string& name : list_images(box)) {
      std::string image = find_image(box, name), path = box + "/" + image;
      struct stat st;
      // An image that cannot be examined, for instance because it was removed after the listing,
      // loses its row but does not stop the command.
      if (::stat(path.c_str(), &st) != 0) continue;
      const fat12::Geometry* g = fat12::geometry_by_size(uint64_t(st.st_size));
      std::string format = g ? g->name : "?";
      std::string free = "unformatted";
      // A size that fits no format is tried in a 2.88M drive, where mount tells the format from
      // the boot sector instead.
      with_image(path, g ? g->name : "2.88M", [&](Drive& d) {
        DiskFree df;
        // The result travels in free, as a number or a word; the value returned by the lambda is
        // not used.
        int rc = d.free_space(df);
        free = rc == kOk               ? std::to_string(df.free_bytes())
               : rc == kGeneralFailure ? "unformatted"
                                       : "unreadable";
        return 0;
      });
      const std::string holds = image_contents(path);
      std::string drive = "-";
      for (const auto& [l, img] : held)
        if (img == image) drive = std::string(1, l) + ":";
      // "protected" means that nobody has a write bit, the state cmd_protect leaves. snprintf cuts
      // a row that would not fit in line.
      std::snprintf(line, sizeof line, "%-32s %-6s %-11s %12s  %-5s %s\n", name.c_str(),
                    format.c_str(), (st.st_mode & 0222) ? "writable" : "protected", free.c_str(),
                    drive.c_str(), holds.c_str());
      out << line;
    }
    (void)s;
    return 0;
  }

  int cmd_dir(const std::vector<std::string>& a) {
    if (a.size() != 1 || !parse_drive(a[0], letter)) return fail("usage: brim-disk dir A:");
    // dir also works on image and device drives, so it asks the table itself and calls box_of only
    // for a box.
    const DriveSpec* s = table_entry(letter);
    if (!s)
      return fail(std::string("drive ") + letter + ": is not a diskette drive in the drive table");
    std::unique_ptr<Medium> m;
    if (s->kind == DriveSpec::Kind::DisketteBox) {
      std::string box;
      if (int rc = box_of(letter, box)) return rc;
      m = make_box_medium(box, letter);
    } else if (s->kind == DriveSpec::Kind::Image) {
      m = make_image_medium(s->host_path);
    } else {
      m = make_device_medium(s->host_path);
    }
    FailAll raiser;
    DisketteDrive d(letter, std::move(m), s->diskette_type, raiser, nullptr);
    uint32_t files = 0;
    uint64_t bytes = 0;
    char line[160];
    // A std::function, because a lambda can call itself only through a name it captures. It
    // returns kOk or the DOS error that stopped the walk.
    std::function<int(const std::string&)> walk = [&](const std::string& dir) -> int {
      FindData f;
      f.search.dir = dir;
      f.search.pattern = "*.*";
      // find skips hidden, system and directory entries unless their bits are set here; read-only
      // files come in any case.
      f.search.attrib = attr::kHidden | attr::kSystem | attr::kDirectory;
      // Visited after the loop, so the entries of one directory are printed together before those
      // of its subdirectories.
      std::vector<std::string> subdirs;
      int rc;
      while ((rc = d.find(f)) == kOk) {
        if (f.name == "." || f.name == "..") continue;
        // The root path already ends in a backslash, so one is added only below it: \GAMES, then
        // \GAMES\SAVE.
        std::string full = (dir == "\\" ? "\\" : dir + "\\") + f.name;
        // A DOS date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since
        // 1980 above them: 0x5A21 is 2025-01-01.
        unsigned day = f.date & 31, mon = (f.date >> 5) & 15, year = 1980 + (f.date >> 9);
        // The hour is in bits 11 to 15 and the minute in bits 5 to 10, so 0x6BC0 is 13:30. The low
        // five bits count two-second steps and are not shown.
        unsigned hour = f.time >> 11, min = (f.time >> 5) & 63;
        if (f.attrib & attr::kDirectory) {
          std::snprintf(line, sizeof line, "%-40s %10s  %04u-%02u-%02u %02u:%02u\n", full.c_str(),
                        "<DIR>", year, mon, day, hour, min);
          subdirs.push_back(full);
        } else {
          std::snprintf(line, sizeof line, "%-40s %10u  %04u-%02u-%02u %02u:%02u\n", full.c_str(),
                        f.size, year, mon, day, hour, min);
          ++files;
          bytes += f.size;
        }
        out << line;
      }
      // kNoMoreFiles is the normal end of a directory; another code is a real error and ends the
      // whole walk.
      if (rc != kNoMoreFiles) return rc;
      for (const auto& sd : subdirs)
        if (int r = walk(sd)) return r;
      return kOk;
    };
    int rc = walk("\\");
    if (rc) return fail(std::string("drive ") + letter + ": " + error_name(rc));
    DiskFree df;
    if (int r = d.free_space(df))
      return fail(std::string("drive ") + letter + ": " + error_name(r));
    out << files << " file(s), " << bytes << " bytes, " << df.free_bytes() << " bytes free\n";
    return 0;
  }
};

}  // namespace

std::string image_contents(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "unreadable";
  const fat12::Geometry* g = fat12::geometry_by_size(uint64_t(st.st_size));
  std::string holds = "unformatted";
  // Each image is read in a drive of its own format: a 3.5-inch drive
  // cannot read 5.25-inch media.
  on_image(path, g ? g->name : "2.88M", [&](Drive& d) {
    DiskFree df;
    // Asking for the free space forces a mount, so its code tells whether there is a readable
    // volume at all.
    const int rc = d.free_space(df);
    if (rc != kOk) {
      holds = rc == kGeneralFailure ? "unformatted" : "unreadable";
      return 0;
    }
    FindData f;
    f.search.drive = 0;
    f.search.dir = "\\";
    f.search.pattern = "*.*";
    f.search.attrib = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory;
    // Stays "blank" only if the search finds nothing. Another entry turns it into "no volume", but
    // the loop goes on, so a label further down still wins.
    holds = "blank";
    while (d.find(f) == kOk) {
      const std::string& n = f.name;
      // For VOL_0012.VOL the first non-digit from position 4 on is the dot at 8, so all four
      // characters are digits and the result is "volume 12". VOL_12A4.VOL stops at 6 and is an
      // ordinary file.
      const bool label = n.size() == 12 && n.compare(0, 4, "VOL_") == 0 &&
                         n.compare(8, 4, ".VOL") == 0 && n.find_first_not_of("0123456789", 4) == 8;
      if (label) {
        holds = "volume " + std::to_string(std::stoi(n.substr(4, 4)));
        return 0;
      }
      holds = "no volume";  // files, but no archive volume label
    }
    return 0;
  });
  return holds;
}

int brim_disk(const std::vector<std::string>& args, const std::map<char, DriveSpec>& table,
              std::ostream& out, std::ostream& err) {
  Tool t{table, out, err};
  std::vector<std::string> rest;
  std::string format;
  bool unformatted = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--drive") {
      if (i + 1 >= args.size() || !parse_drive(args[i + 1], t.letter))
        return t.fail("--drive needs a drive letter (A: or B:)");
      ++i;
    } else if (a == "--format") {
      if (i + 1 >= args.size()) return t.fail("--format needs 360K, 720K, 1.2M, 1.44M or 2.88M");
      format = args[++i];
    } else if (a == "--unformatted") {
      unformatted = true;
    } else if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      return t.fail("unknown option " + a + "\n" + kUsage);
    } else {
      // A lone "-" also lands here, as a plain word.
      rest.push_back(a);
    }
  }
  if (rest.empty()) return t.fail(std::string("no command given\n") + kUsage);
  std::string cmd = rest[0];
  rest.erase(rest.begin());
  // Options may stand before or after the command, so this can be checked only once all arguments
  // have been read.
  if ((!format.empty() || unformatted) && cmd != "new")
    return t.fail("--format and --unformatted go with new");
  if (cmd == "new") return t.cmd_new(rest, format, unformatted);
  if (cmd == "insert") return t.cmd_insert(rest);
  if (cmd == "eject") return t.cmd_eject(rest);
  if (cmd == "protect") return t.cmd_protect(rest, true);
  if (cmd == "unprotect") return t.cmd_protect(rest, false);
  if (cmd == "flaw") return t.cmd_flaw(rest);
  if (cmd == "list") return t.cmd_list(rest);
  if (cmd == "dir") return t.cmd_dir(rest);
  return t.fail("unknown command " + cmd + "\n" + kUsage);
}

}  // namespace dos::diskette
