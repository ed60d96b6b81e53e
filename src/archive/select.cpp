#include "archive/select.h"

#include <algorithm>
#include <cctype>

#include "archive/name_match.h"
#include "base/result.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dos/host_names.h"
#include "housekeeping/remove.h"
#include "ui/boxes.h"

namespace archive {

namespace {
// Puts the current drive and the current directories of the drives
// touched back as they were.
// The current drive and the current directories a resolution visits, put
// back afterwards. Restoring is an explicit call, not a destructor: changing
// directory on a diskette can raise a critical error whose abort unwinds.
struct CwdSaver {
  dos::Dos& dos;
  char drive;
  std::vector<std::pair<char, std::string>> dirs;
  explicit CwdSaver(dos::Dos& d) : dos(d), drive(d.current_drive()) { note(drive); }
  void note(char letter) {
    for (auto& [l, _] : dirs)
      if (l == letter) return;
    std::string cwd;
    if (dos.current_dir(letter, cwd) == 0) dirs.emplace_back(letter, cwd);
  }
  void restore() {
    for (auto& [l, d] : dirs)
      (void)dos.change_dir(std::string(1, l) + ":\\" + d);  // a folder gone meanwhile stays left
    (void)dos.set_current_drive(drive);                     // the drive was current before
  }
};

int resolve_in(dos::Dos& dos, CwdSaver& saved, const std::string& spec_in, std::string& dir,
               std::string& pattern);

bool has_drive(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}
}  // namespace

std::string full_current(dos::Dos& dos, char letter) {
  std::string cwd;
  (void)dos.current_dir(letter, cwd);  // on failure the root is named
  return std::string(1, letter) + ":\\" + cwd;
}

int64_t freespace_value(const std::string& text) {
  int64_t n = 0;
  size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
         n < (int64_t(1) << 40))
    n = n * 10 + (text[i++] - '0');
  if (i == 0) return 0;
  if (i < text.size() && text[i] == 'M') return n * 1000000;
  if (i < text.size() && text[i] == 'K') return n * 1000;
  return n;
}

std::string dos_spelling(dos::Dos& dos, const std::string& path) {
  std::string out;
  size_t at = 0;
  if (has_drive(path)) {
    out = path.substr(0, 2);
    at = 2;
  }
  for (;;) {
    const size_t end = std::min(path.find('\\', at), path.size());
    const std::string comp = path.substr(at, end - at);
    // An upper-case 8.3 name is its own DOS name; patterns, "." and ".."
    // are no host names.
    const bool as_is = comp.empty() || comp == "." || comp == ".." ||
                       comp.find_first_of("*?") != std::string::npos ||
                       dos::short_dos_name(comp) == comp;
    const std::string dos_name = as_is ? std::string() : dos.dos_name_of_host(out, comp);
    out += dos_name.empty() ? comp : dos_name;
    if (end == path.size()) return out;
    out += '\\';
    at = end + 1;
  }
}

int resolve_path_spec(dos::Dos& dos, const std::string& spec_in, std::string& dir,
                      std::string& pattern) {
  CwdSaver saved(dos);
  int rc = resolve_in(dos, saved, spec_in, dir, pattern);
  saved.restore();
  return rc;
}

namespace {
int resolve_in(dos::Dos& dos, CwdSaver& saved, const std::string& spec_in, std::string& dir,
               std::string& pattern) {
  std::string path_spec = dos_spelling(dos, spec_in);
  for (char& c : path_spec) c = char(std::toupper(static_cast<unsigned char>(c)));
  char letter = dos.current_drive();
  if (has_drive(path_spec)) {
    letter = path_spec[0];
    if (!dos.drive_exists(letter) || dos.set_current_drive(letter) != 0) return base::kStopped;
    saved.note(letter);
    path_spec = path_spec.substr(2);
  }
  // What is left is drive-relative: "", "\", "..", ".", "SUB\*.DOC", "\DATA".
  if (path_spec.empty() || path_spec == ".") {
    path_spec = "*.*";  // "." is the current directory, like an empty path
  } else if (path_spec == "..") {
    if (dos.change_dir(std::string(1, letter) + ":..") != 0) return base::kStopped;
    path_spec = "*.*";
  } else if (path_spec.back() == '\\') {
    path_spec += "*.*";
  }

  const std::string whole = std::string(1, letter) + ":" + path_spec;
  std::string pat;
  if (path_spec.find_first_of("*?") == std::string::npos && dos.change_dir(whole) == 0) {
    pat = "*.*";
  } else {
    const size_t cut = path_spec.rfind('\\');
    if (cut == std::string::npos) {
      pat = path_spec;  // a pattern in the current directory
    } else {
      pat = path_spec.substr(cut + 1);
      std::string d = path_spec.substr(0, cut);
      if (d.empty()) d = "\\";
      if (dos.change_dir(std::string(1, letter) + ":" + d) != 0) return base::kStopped;
    }
  }
  if (pat.size() > 12) return base::kStopped;
  dir = full_current(dos, letter);
  pattern = pat;
  return 0;
}
}  // namespace

int AutoSelect::select_auto(const std::string& start_dir, const std::string& pattern) {
  shell::Program& p = ctx_.program;
  ui::Toolkit& tk = p.screen;
  dos::Dos& dos = ctx_.dos();
  list_ = ProcessList{};
  list_.diskscan = true;
  // The group prompt after the scan chooses the run's group; one chosen
  // earlier (for a list, say) must not carry over into this run.
  choices_.groupid = 0;
  p.chosen_group = shell::ChosenGroup{};

  scan = ScanState{};
  scan.drive = has_drive(start_dir) ? char(std::toupper(static_cast<unsigned char>(start_dir[0])))
                                    : dos.current_drive();
  dos::DiskSpace ds;
  if (dos.disk_space(scan.drive, ds) == 0) {
    scan.cluster = ds.cluster_bytes;
    scan.free_at_start = int64_t(ds.free_bytes);
  }
  if (criteria_.freespace != 0 && int64_t(scan.free_at_start) > criteria_.freespace) {
    if (!criteria_.quiet)
      ctx_.reporter.inform("No archiving necessary.  Specified freespace already available");
    return kNothingToArchive;
  }

  p.help_topic = base::topic::ArchiveLevel;
  ui::WinId w = ui::wait_window(tk, -1, -1, "Now determining exact archive level");
  uint32_t pos = 0;
  if (ctx_.cat.diskfil < 0 || dos.seek(ctx_.cat.diskfil, 0, dos::Whence::Start, pos) != 0)
    ctx_.reporter.report("error seeking");

  const uint8_t attr = tk.colours(ui::cls::Main).normal;
  dirs_.preset_start = start_dir;
  std::string dir;
  int result = 0;
  bool first = true;
  for (int step = housekeeping::DIRWALK(dirs_, 0, scan.drive, dir); step == 0;
       step = housekeeping::DIRWALK(dirs_, 1, scan.drive, dir)) {
    if (!first && criteria_.tree != 'Y') break;
    first = false;
    const std::string shown = base::strprintf("Dir = %s", dir.c_str());
    tk.print(24, 0, std::string(80, ' '), attr);
    tk.print(24, std::max(0, (80 - int(shown.size())) / 2), shown.substr(0, 80), attr);
    scan.unshown += dos.unshown_names(dir);
    scan.links += dos.links_left_out(dir);
    housekeeping::DirEntry e;
    while (result == 0 && housekeeping::DIRWALK_ENTRY(dos, dirs_, e) == 0)
      result = MATCH(dir, e, pattern);
    if (result != 0) break;
  }
  housekeeping::DIRWALK(dirs_, 2, scan.drive, dir);
  tk.close_window(w);
  return result;
}

std::string unshown_message(uint32_t unshown) {
  if (unshown == 0) return {};
  return base::strprintf("%u %s left out: no DOS name can show the host name", unsigned(unshown),
                         unshown == 1 ? "file was" : "files were");
}

std::string links_message(uint32_t links) {
  if (links == 0) return {};
  return base::strprintf("%u symbolic %s left out: a link stays as it is", unsigned(links),
                         links == 1 ? "link was" : "links were");
}

std::string path_too_long_text(const std::string& path) {
  // The reason must show: the path gives up its middle to the box.
  constexpr size_t kReasonRoom = 76 - sizeof(": path too long to archive") + 1;
  return base::strprintf("%s: path too long to archive",
                         base::middle_cut(path, kReasonRoom).c_str());
}

int AutoSelect::MATCH(const std::string& dir, const housekeeping::DirEntry& e,
                      const std::string& pattern) {
  shell::Program& p = ctx_.program;
  if (housekeeping::break_check(p)) return base::kStopped;
  if (criteria_.backup_only == 'Y' && !(e.attribute & dos::attr::kArchive)) return 0;
  if (e.attribute & dos::attr::kDirectory) return 0;
  if (criteria_.date_limit != 0 && e.date > criteria_.date_limit) return 0;
  if (e.name == "." || e.name == "..") return 0;
  if (!pattern.empty() && name_match(e.name, pattern) != 0) return 0;

  std::string path = dir;
  base::add_backslash(path);
  path += e.name;
  if (catalog::protected_file(ctx_.dos(), ctx_.cat.program_dir, path)) return 0;  // never archived
  // The size fields of the records are 32-bit signed: a file of 2 GiB or
  // more cannot be described, and is left where it is.
  if (e.too_large || e.size > uint32_t(INT32_MAX - 1)) {
    ctx_.reporter.report(base::strprintf("%s is too large to archive", path.c_str()));
    return 0;
  }
  // The record holds 99 characters of path: a longer one would name
  // another file.
  if (path.size() >= proc::kPathSize) {
    ctx_.reporter.report(path_too_long_text(path));
    return 0;
  }

  const uint32_t cluster = scan.cluster ? scan.cluster : 1;
  scan.to_free += (int64_t(e.size) + cluster - 1) / cluster * cluster;

  PROCESS rec;
  rec.path = path;
  rec.fdate = e.date;
  rec.ftime = e.time;
  rec.fsize = int32_t(e.size);
  rec.fattr = e.attribute;
  if (hooks_.asking_descriptions && hooks_.asking_descriptions() && hooks_.description) {
    std::string d;
    if (hooks_.description(e.name, d) == 1) rec.desc = d.substr(0, proc::kMaxDesc);
  }

  const auto bytes = encode(rec);
  uint32_t written = 0;
  if (ctx_.cat.diskfil < 0 ||
      ctx_.dos().write(ctx_.cat.diskfil, bytes.data(), uint32_t(bytes.size()), written) != 0 ||
      written != bytes.size())
    catalog::immediate_stop(ctx_.svc, "MATCH:  Error writing PROCESS");
  ++list_.records;
  list_.total_bytes += rec.fsize;

  const int64_t projected = int64_t(scan.free_at_start) + scan.to_free;
  if (criteria_.freespace != 0 && projected > criteria_.freespace) return 1;
  return 0;
}

void command_line_archive(AutoSelect& select, Context& ctx, const std::string& path_spec,
                          bool quiet, const CommandLineHooks& hooks) {
  auto leave = [&]() {
    if (hooks.orderly_exit) hooks.orderly_exit();
    base::terminate_program(base::exit_status::Normal);
  };
  std::string dir, pattern;
  if (resolve_path_spec(ctx.dos(), path_spec, dir, pattern) != 0) {
    ctx.reporter.report(base::strprintf("Invalid pathname provided:  %s", path_spec.c_str()));
    leave();
  }
  if (!quiet && hooks.archive_questions && hooks.archive_questions() == -1) leave();
  if (hooks.title) hooks.title("Automatic archiving");
  const int rc = select.select_auto(dir, pattern);
  if (rc == kNothingToArchive) leave();
  if (rc == -1) {
    ctx.reporter.report("Some error occured while scanning disk");
    leave();
  }
  if (!quiet && hooks.group_prompt && hooks.group_prompt() == -1) leave();
  if (hooks.archive_run) hooks.archive_run();
  if (hooks.index_save) hooks.index_save();
  if (hooks.orderly_exit) hooks.orderly_exit();
  base::terminate_program(base::exit_status::Normal);
}

}  // namespace archive
