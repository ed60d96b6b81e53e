#include "housekeeping/remove.h"

#include <algorithm>
#include <cctype>

#include "base/scoped_value.h"
#include "base/text_format.h"
#include "dos/handle.h"
#include "dos/host_stamp.h"
#include "housekeeping/stub.h"
#include "ui/boxes.h"
#include "ui/toolkit.h"

namespace housekeeping {

namespace {
void tone(shell::Program& p, int n) {
  if (p.tones) p.screen.sound(ui::Sound::ToneSequence, n);
}

// The list file's lines without their line ends. Whole lines are read, so
// a long path is never cut into a different one.
bool read_lines(dos::Dos& dos, int handle, std::vector<std::string>& lines) {
  std::string text;
  char buf[4096];
  for (;;) {
    uint32_t got = 0;
    if (dos.read(handle, buf, sizeof buf, got) != 0) return false;
    if (got == 0) break;
    text.append(buf, got);
  }
  // A line end at the very end of the file adds no empty line, but a blank line in the middle is
  // kept as an empty string. "A\r\n\r\nB" gives "A", "" and "B"; DELETE_PR passes over the empty
  // one.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

// "C:\DATA\A.TXT" splits into "C:\DATA" and "A.TXT", and "C:\A.TXT" into "C:" and "A.TXT". The
// search stops before index 0, so a path whose one backslash comes first is taken as a bare name.
void split_at_last_backslash(const std::string& path, std::string& dir, std::string& name) {
  size_t cut = std::string::npos;
  for (size_t i = path.size(); i-- > 1;)
    if (path[i] == '\\') {
      cut = i;
      break;
    }
  if (cut == std::string::npos) {
    dir.clear();
    name = path;
  } else {
    dir = path.substr(0, cut);
    name = path.substr(cut + 1);
  }
}

// Tries the plain delete first and looks for the cause only when it fails: a missing file is
// reported as such, a read-only one is unlocked and tried once more, and the rest is reported with
// the error code. Failures do not stop the caller's loop.
void delete_file(RemoveContext& rc, const std::string& path) {
  dos::Dos& dos = rc.program.dos;
  base::Reporter& rep = rc.svc.reporter;
  int err = dos.remove(path);
  if (err == 0) return;
  uint8_t attrib = 0;
  const int aerr = dos.get_attrib(path, attrib);
  if (err == dos::kFileNotFound || aerr == dos::kFileNotFound) {
    rep.report(base::strprintf("%s not found", path.c_str()));
    return;
  }
  if (aerr == 0 && (attrib & dos::attr::kReadOnly)) {
    (void)dos.set_attrib(path, uint8_t(attrib & ~dos::attr::kReadOnly));  // the remove below tells
    err = dos.remove(path);
    if (err != 0) rep.report(base::strprintf("#1  Error deleting %s  (%d)", path.c_str(), err));
    return;
  }
  rep.report(base::strprintf("#2  Error deleting %s  %d", path.c_str(), err));
}

// A path as "C:\\DIR\\SUB" in upper case, "" when it cannot be resolved.
std::string absolute_folder(const dos::Dos& dos, const std::string& path) {
  char letter = 0;
  std::string absolute;
  if (dos.resolve(path, letter, absolute) != 0) return {};
  std::string folder = std::string(1, letter) + ":" + absolute;
  for (char& c : folder) c = char(std::toupper(static_cast<unsigned char>(c)));
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

// The folder the command-line path names: the path itself when it is a
// folder, else the folder its last part lies in.
std::string named_folder(dos::Dos& dos, const std::string& pattern) {
  if (pattern.empty()) return {};
  uint8_t attrib = 0;
  if (pattern.find_first_of("*?") == std::string::npos && dos.get_attrib(pattern, attrib) == 0 &&
      (attrib & dos::attr::kDirectory))
    return absolute_folder(dos, pattern);
  const size_t cut = pattern.find_last_of("\\:");
  if (cut == std::string::npos) return absolute_folder(dos, ".");
  std::string folder = pattern.substr(0, cut + 1);
  if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':')
    folder.pop_back();
  return absolute_folder(dos, folder);
}

// A drive's root, the folder the user named and the folders above it stay,
// empty or not.
bool kept_folder(const std::string& dir, const std::string& named) {
  if (dir.size() <= 3) return true;
  return named.size() >= dir.size() && named.compare(0, dir.size(), dir) == 0 &&
         (named.size() == dir.size() || named[dir.size()] == '\\');
}

}  // namespace

bool break_check(shell::Program& p) {
  ui::Toolkit& tk = p.screen;
  if (!tk.key_waiting() || tk.read_key() != ui::key::Esc) return false;
  tk.flush_keys();
  // The question has its own help; the loop's screen gets its own back.
  const base::ScopedValue topic(p.help_topic, base::topic::QuitQuestion);
  return ui::yes_no(tk, -1, -1, {"Confirm:  Are you sure you want to quit?      "}) != 2;
}

DiskCopy compare_with_archived(dos::Dos& dos, const std::string& path, const ArchivedFile& a) {
  dos::FindData fd;
  if (dos.find_first(path, dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem, fd) != 0)
    return DiskCopy::Missing;
  const int32_t size = fd.too_large ? INT32_MAX : int32_t(fd.size);
  const bool same = size == a.fsize && fd.date == a.fdate && fd.time == a.ftime;
  if (same && a.host) {
    const std::string host = dos.host_path(path);
    dos::HostStamp now;
    if (host.empty() || !dos::host_stamp(host, now)) return DiskCopy::DateDiffers;
    if (now.size != a.host->size) return DiskCopy::SizeDiffers;
    if (!(now == *a.host)) return DiskCopy::DateDiffers;
  }
  if (same) return DiskCopy::Same;
  if (size == 0 && fd.date == a.fdate && fd.time == 0) return DiskCopy::Stub;
  return size != a.fsize ? DiskCopy::SizeDiffers : DiskCopy::DateDiffers;
}

// Missing and Same give false without a message, so the caller carries on with them.
bool skip_if_changed(ui::Toolkit& tk, const std::string& path, DiskCopy copy) {
  if (copy == DiskCopy::SizeDiffers || copy == DiskCopy::Stub) {
    ui::message_box(tk, -1, -1,
                    {path, "File on disk is different size than when archived... Skipping"});
    return true;
  }
  if (copy == DiskCopy::DateDiffers) {
    ui::message_box(
        tk, -1, -1,
        {path, "File on disk has different date than when archived (modified).  Skipping"});
    return true;
  }
  return false;
}

TakeOff take_off_disk(RemoveContext& rc, int mode, const std::string& path, const ArchivedFile& a) {
  if (catalog::protected_file(rc.program.dos, rc.program.catalog.program_dir, path))
    return TakeOff::Left;  // the catalogue and the diskettes stay
  const DiskCopy copy = compare_with_archived(rc.program.dos, path, a);
  if (copy == DiskCopy::Missing) {
    if (mode == kMakeStubs) create_stub(rc.svc, path, a.fdate, a.fattr);
    return mode == kMakeStubs ? TakeOff::Done : TakeOff::Missing;
  }
  if (mode == kMakeStubs && copy == DiskCopy::Stub) return TakeOff::Left;
  if (skip_if_changed(rc.program.screen, path, copy)) return TakeOff::Left;
  if (mode == kMakeStubs) {
    MAKESTUB(rc.svc, path);
    return TakeOff::Done;
  }
  return rc.program.dos.remove(path) == 0 ? TakeOff::Done : TakeOff::Failed;
}

bool protected_name(const std::string& name) {
  for (const char* p : kProtectedNames)
    if (name == p) return true;
  return false;
}

int WRITE_PR(RemoveContext& rc, const RemovalSettings& s, const std::vector<std::string>& paths) {
  // DELETE_PR makes the same test, so with both settings at N no list is written and none is
  // looked for.
  if (s.delete_after == 'N' && s.autorest == 'N') return 0;
  dos::Dos& dos = rc.program.dos;
  const std::string list = rc.list_path();
  dos::Handle file(dos);
  if (file.create(list, 0) != 0) {
    rc.svc.reporter.report(base::strprintf("WRITE_PR:  File open error on %s", list.c_str()));
    return -1;
  }
  std::string text;
  for (const std::string& p : paths) text += p + "\r\n";
  uint32_t written = 0;
  const int werr = dos.write(file.get(), text.data(), uint32_t(text.size()), written);
  const int cerr = file.close();
  // A short write can come without an error code, so the byte count is checked as well. The file
  // is closed by now, so the partial list can be removed.
  if (werr != 0 || written != text.size()) {
    // A list that is not whole must not be acted on.
    (void)dos.remove(list);  // the write error is reported
    rc.svc.reporter.report(base::strprintf("WRITE_PR:  File open error on %s", list.c_str()));
    return -1;
  }
  return cerr;
}

int DELETE_PR(RemoveContext& rc, const RemovalSettings& s,
              const std::map<std::string, ArchivedFile>* archived) {
  shell::Program& p = rc.program;
  ui::Toolkit& tk = p.screen;
  dos::Dos& dos = p.dos;
  base::Reporter& rep = rc.svc.reporter;
  const std::string list = rc.list_path();
  tk.flush_keys();
  if (s.delete_after == 'N' && s.autorest == 'N') return 0;
  if (s.delete_after == 'A') {
    tone(p, 1);
    const int answer = ui::yes_no(tk, -1, -1, {"Delete the archived files?"}, false);
    p.help_topic = base::topic::DeleteArchived;
    if (answer != 1) {
      (void)dos.remove(list);  // the list is not wanted
      return 0;
    }
  }

  const uint8_t attr = tk.colours(ui::cls::Popup).normal;
  ui::Window w = ui::Window::open(tk, 8, 15, 13, 65);
  tk.print(w, 1, -1,
           s.autorest == 'Y' ? "Please wait, now processing archived files..."
                             : "Now deleting files... Please wait.",
           attr);
  dos::Handle file(dos);
  if (file.open(list, dos::OpenMode::Read) != 0) {
    w.close();
    rep.report(base::strprintf("DELETE_PR:  File open error on %s", list.c_str()));
    return -1;
  }
  uint32_t pos = 0;
  std::vector<std::string> lines;
  if (dos.seek(file.get(), 0, dos::Whence::Start, pos) != 0 ||
      !read_lines(dos, file.get(), lines)) {
    (void)file.close();      // read only: nothing to lose
    (void)dos.remove(list);  // the seek or read error is reported
    w.close();
    rep.report(base::strprintf("WRITE_PR:  Seek error on %s", list.c_str()));
    return -1;
  }
  (void)file.close();  // read only: nothing to lose

  for (const std::string& path : lines) {
    if (break_check(rc.program)) {
      (void)dos.remove(list);  // the list is not wanted
      return 0;
    }
    if (path.empty()) continue;
    tk.print(w, 3, 3, base::strprintf("%-45.45s", path.c_str()), attr);
    std::string dir, name;
    split_at_last_backslash(path, dir, name);
    if (protected_name(name) ||
        catalog::protected_file(rc.program.dos, rc.program.catalog.program_dir, path))
      continue;
    if (archived) {
      auto it = archived->find(path);
      if (it == archived->end()) continue;  // not archived in this run
      if (skip_if_changed(tk, path, compare_with_archived(dos, path, it->second))) continue;
    }
    if (s.autorest == 'Y')
      MAKESTUB(rc.svc, path);
    else
      delete_file(rc, path);
  }

  // Directories the files came from, subdirectories before their parents.
  std::vector<std::string> dirs;
  const std::string named = named_folder(dos, p.run.path_pattern);
  for (const std::string& path : lines) {
    std::string dir, name;
    split_at_last_backslash(path, dir, name);
    if (dir.size() <= 2 || kept_folder(absolute_folder(dos, dir), named)) continue;
    if (dirs.empty() || dirs.back() != dir) dirs.push_back(dir);
  }
  std::sort(dirs.begin(), dirs.end(), std::greater<std::string>());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  for (const std::string& dir : dirs) {
    if (!dos.directory_empty(dir)) continue;
    // /BA asks nothing: the question's offered answer, Yes, is taken.
    const int answer =
        p.run.no_prompt
            ? 1
            : ui::choice_box(tk, -1, -1, {dir.substr(0, 69), "Ok to remove empty directory?"},
                             {"Yes", "No"}, 1);
    if (answer == 1 && dos.remove_dir(dir) != 0)
      rep.report(base::strprintf("Error removing %s", dir.c_str()));
  }
  (void)dos.remove(list);  // the list is done with
  return 0;
}

}  // namespace housekeeping
