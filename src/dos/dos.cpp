// The DOS services: drive letters, path resolution, the handle table,
// devices, find-first/next, critical errors and the rest of DOS.
//
// Paths: an optional "X:" prefix, '\' or '/' between components, relative
// to the drive's current directory; "." is skipped and ".." never climbs
// above the root. Every folder component must be a valid 8.3 name (else 3,
// path not found). A last component that is not a valid 8.3 name gives 2
// (file not found) where a file is looked up and 3 where one is to be made.
//
// Environment: BRIMVALE_NOW="YYYY-MM-DD HH:MM:SS" fixes the clock (for
// end-to-end tests) unless set_clock overrides it; COMSPEC names the shell
// commands run through (started as `COMSPEC -c command`, /bin/sh when unset).
#include "dos/dos.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "base/text.h"
#include "dos/fixed_drive.h"

extern char** environ;

namespace dos {
namespace {

constexpr int kFirstHandle = 5;
constexpr int kMaxHandles = 255;

bool valid_char(unsigned char c) {
  if (std::isalnum(c) && c < 0x80) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// Days since 1 Jan 1970 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

uint8_t weekday_of(int y, int m, int d) {
  int64_t days = days_from_civil(y, unsigned(m), unsigned(d));
  return uint8_t(((days % 7) + 11) % 7);  // 1 Jan 1970 was a Thursday (4)
}

bool parse_now(const char* text, DateTime& out) {
  int y, mo, d, h, mi, s;
  char extra;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &extra) != 6) return false;
  if (y < 1980 || y > 2107 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  out.year = uint16_t(y);
  out.month = uint8_t(mo);
  out.day = uint8_t(d);
  out.hour = uint8_t(h);
  out.minute = uint8_t(mi);
  out.second = uint8_t(s);
  out.hundredths = 0;
  out.weekday = weekday_of(y, mo, d);
  return true;
}

bool command_exists(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    std::string dir = p.substr(i, j - i);
    if (dir.empty()) dir = ".";
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

// "nul" as a word of a command line becomes /dev/null.
std::string map_nul(const std::string& cmd) {
  std::string out;
  auto word_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
           c == '/' || c == '\\' || c == ':';
  };
  for (size_t i = 0; i < cmd.size();) {
    if (i + 3 <= cmd.size() && base::upper(cmd.substr(i, 3)) == "NUL" &&
        (i == 0 || !word_char(cmd[i - 1])) && (i + 3 == cmd.size() || !word_char(cmd[i + 3]))) {
      out += "/dev/null";
      i += 3;
    } else {
      out += cmd[i++];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- helpers

uint16_t CriticalError::status_word() const {
  uint16_t w = drive;
  if (writing) w |= 0x0100;
  if (!device) w |= 0x0600;  // area: data
  if (allow_fail) w |= 0x0800;
  if (allow_retry) w |= 0x1000;
  if (allow_ignore) w |= 0x2000;
  if (device) w |= 0x8000;
  return w;
}

bool valid_83_name(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  for (unsigned char c : base)
    if (!valid_char(c)) return false;
  for (unsigned char c : ext)
    if (!valid_char(c)) return false;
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

void host_time_to_dos(int64_t seconds, uint16_t& date, uint16_t& time) {
  time_t t = time_t(seconds);
  struct tm tm;
  if (!::localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (tm.tm_year + 1900 > 2107) {
    date = uint16_t((127 << 9) | (12 << 5) | 31);
    time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = uint16_t(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int64_t dos_time_to_host(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = std::max(1, (date >> 5) & 15) - 1;
  tm.tm_mday = std::max(1, date & 31);
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return int64_t(::mktime(&tm));
}

std::string executable_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

// ---------------------------------------------------------------- Dos

struct Dos::OpenFile {
  enum class Kind { File, Nul, Console, Printer } kind = Kind::File;
  char letter = 0;
  Drive* drive = nullptr;
  int file = -1;
  std::string device;
  FILE* pipe = nullptr;  // printer: command
  int fd = -1;           // printer: host file
  int inner = -1;        // printer: DOS handle of LPTn.TXT
};

Dos::Dos(std::map<char, DriveSpec> table, DriveFactory factory)
    : table_(std::move(table)), factory_(std::move(factory)) {
  for (const auto& [letter, entry] : table_) {
    char l = base::upper(letter);
    cwd_[l] = "\\";
    std::unique_ptr<Drive> d;
    if (factory_) d = factory_(l, entry, *this);
    if (!d && entry.kind == DriveSpec::Kind::Fixed) d = make_fixed_drive(entry.host_path);
    if (d) drives_[l] = std::move(d);
  }
  if (!table_.count('C') && !table_.empty()) {
    current_ = table_.begin()->first;
    for (const auto& [letter, entry] : table_)
      if (entry.kind == DriveSpec::Kind::Fixed) {
        current_ = letter;
        break;
      }
  }
}

Dos::~Dos() {
  for (size_t i = 0; i < handles_.size(); ++i)
    if (handles_[i]) close(int(i) + kFirstHandle);
}

void Dos::mount(char letter, std::unique_ptr<Drive> drive) {
  letter = base::upper(letter);
  // Handles on the old back end die with it.
  for (auto& h : handles_)
    if (h && h->kind == OpenFile::Kind::File && h->letter == letter) h.reset();
  if (drive)
    drives_[letter] = std::move(drive);
  else
    drives_.erase(letter);
  if (!cwd_.count(letter)) cwd_[letter] = "\\";
}

bool Dos::drive_exists(char letter) const {
  letter = base::upper(letter);
  return table_.count(letter) || drives_.count(letter);
}

Drive* Dos::drive(char letter) {
  auto it = drives_.find(base::upper(letter));
  return it == drives_.end() ? nullptr : it->second.get();
}

const DriveSpec* Dos::drive_spec(char letter) const {
  auto it = table_.find(base::upper(letter));
  return it == table_.end() ? nullptr : &it->second;
}

int Dos::check_drive(char letter, Drive*& out) const {
  out = nullptr;
  auto it = drives_.find(letter);
  if (it != drives_.end()) {
    out = it->second.get();
    return kOk;
  }
  return table_.count(letter) ? kNotReady : kInvalidDrive;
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
  if (absolute.empty()) absolute = "\\";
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

static std::string join_path(const std::string& dir, const std::string& name) {
  if (name.empty()) return dir;
  return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

int Dos::new_handle(std::unique_ptr<OpenFile> f, int& handle) {
  for (size_t i = 0; i < handles_.size(); ++i)
    if (!handles_[i]) {
      handles_[i] = std::move(f);
      handle = int(i) + kFirstHandle;
      return kOk;
    }
  if (handles_.size() >= size_t(kMaxHandles - kFirstHandle)) return kTooManyOpenFiles;
  handles_.push_back(std::move(f));
  handle = int(handles_.size()) - 1 + kFirstHandle;
  return kOk;
}

Dos::OpenFile* Dos::file_of(int handle) const {
  if (handle < kFirstHandle || size_t(handle - kFirstHandle) >= handles_.size()) return nullptr;
  return handles_[size_t(handle - kFirstHandle)].get();
}

std::string Dos::printer_target(const std::string& device) const {
  std::string d = base::upper(device);
  auto it = printers_.find(d);
  if (it == printers_.end() && d == "PRN") {
    it = printers_.find("LPT1");
    d = "LPT1";
  }
  if (it != printers_.end()) return it->second;
  if (command_exists("lp")) return "lp";
  return "dos:" + program_dir_ + d + ".TXT";
}

int Dos::open_device(const std::string& device, int& handle) {
  auto f = std::make_unique<OpenFile>();
  f->device = device;
  if (device == "CON") {
    f->kind = OpenFile::Kind::Console;
  } else if (device == "PRN" || device.rfind("LPT", 0) == 0) {
    f->kind = OpenFile::Kind::Printer;
    std::string target = printer_target(device);
    for (;;) {
      int rc = kOk;
      if (target.rfind("file:", 0) == 0) {
        f->fd = ::open(target.substr(5).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (f->fd < 0) rc = kNotReady;
      } else if (target.rfind("dos:", 0) == 0) {
        // A file named by a DOS path. "LPT1.TXT" is itself a device name to
        // DOS, so on a fixed drive the host file is opened directly.
        std::string path = target.substr(4);
        char letter;
        std::string dir, name;
        Drive* d = nullptr;
        rc = split_path(path, letter, dir, name);
        if (rc == kOk) rc = check_drive(letter, d);
        std::string host = rc == kOk ? d->host_path(dir) : std::string();
        if (rc == kOk && !host.empty() && !name.empty()) {
          f->fd =
              ::open((host + "/" + name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
          if (f->fd < 0) rc = kNotReady;
        } else if (rc == kOk) {
          rc = open_or_create(path, 0, 0, OpenMode::Write, f->inner, false);
          if (rc == kFileNotFound)
            rc = open_or_create(path, 1, 0, OpenMode::Write, f->inner, false);
          uint32_t pos;
          if (rc == kOk) seek(f->inner, 0, Whence::End, pos);
        }
        if (rc != kOk) rc = kNotReady;
      } else {
        std::string cmd = target.rfind("cmd:", 0) == 0 ? target.substr(4) : target;
        std::string line = "(" + cmd + ") >/dev/null 2>&1";
        f->pipe = ::popen(line.c_str(), "w");
        if (!f->pipe) rc = kNotReady;
      }
      if (rc == kOk) break;
      CriticalError err;
      err.code = 2;  // not ready
      err.writing = true;
      err.device = true;
      err.device_name = device;
      if (raise(err) != CriticalAnswer::Retry) return kNotReady;
    }
  } else {
    f->kind = OpenFile::Kind::Nul;
  }
  return new_handle(std::move(f), handle);
}

// how: 0 open, 1 create (truncate), 2 create new.
int Dos::open_or_create(const std::string& path, int how, uint8_t attrib, OpenMode mode,
                        int& handle, bool devices) {
  char letter;
  std::string dir, name;
  if (int rc = split_path(path, letter, dir, name)) return rc;
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  std::string dev = devices ? device_name(name) : std::string();
  if (!dev.empty()) {
    if (!d->is_dir(dir)) return kPathNotFound;
    return open_device(dev, handle);
  }
  if (name.empty()) return how == 0 ? kAccessDenied : kAccessDenied;
  if (!valid_83_name(name)) return how == 0 ? kFileNotFound : kPathNotFound;
  if (file_count() >= size_t(kMaxHandles - kFirstHandle)) return kTooManyOpenFiles;
  int file = -1;
  int rc = how == 0 ? d->open(join_path(dir, name), mode, file)
                    : d->create(join_path(dir, name), attrib, how == 2, file);
  if (rc) return rc;
  auto f = std::make_unique<OpenFile>();
  f->letter = letter;
  f->drive = d;
  f->file = file;
  rc = new_handle(std::move(f), handle);
  if (rc) d->close(file);
  return rc;
}

size_t Dos::file_count() const {
  size_t n = 0;
  for (const auto& h : handles_) n += h != nullptr;
  return n;
}

int Dos::create(const std::string& path, uint8_t attrib, int& handle) {
  return open_or_create(path, 1, attrib, OpenMode::ReadWrite, handle);
}
int Dos::create_new(const std::string& path, uint8_t attrib, int& handle) {
  return open_or_create(path, 2, attrib, OpenMode::ReadWrite, handle);
}
int Dos::open(const std::string& path, OpenMode mode, int& handle) {
  return open_or_create(path, 0, 0, mode, handle);
}

int Dos::read(int handle, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (handle >= 0 && handle < kFirstHandle) return handle == 0 || handle == 3 ? kOk : kAccessDenied;
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->read(f->file, buf, count, got);
}

int Dos::write(int handle, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  if (handle == 1 || handle == 2) {
    print(std::string(static_cast<const char*>(buf), count));
    written = count;
    return kOk;
  }
  if (handle >= 0 && handle < kFirstHandle) {
    written = count;
    return handle == 0 ? kAccessDenied : kOk;
  }
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  switch (f->kind) {
    case OpenFile::Kind::Nul:
      written = count;
      return kOk;
    case OpenFile::Kind::Console:
      print(std::string(static_cast<const char*>(buf), count));
      written = count;
      return kOk;
    case OpenFile::Kind::Printer: {
      if (f->inner >= 0) return write(f->inner, buf, count, written);
      for (;;) {
        bool ok;
        if (f->fd >= 0) {
          ssize_t n = ::write(f->fd, buf, count);
          ok = n == ssize_t(count);
        } else {
          // A printer command that has gone away must not kill us by SIGPIPE.
          sigset_t set, old;
          sigemptyset(&set);
          sigaddset(&set, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &set, &old);
          size_t n = std::fwrite(buf, 1, count, f->pipe);
          ok = n == count && std::fflush(f->pipe) == 0;
          if (!ok) {
            std::clearerr(f->pipe);
            struct timespec zero {};
            while (sigtimedwait(&set, nullptr, &zero) > 0) {
            }
          }
          pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }
        if (ok) {
          written = count;
          return kOk;
        }
        CriticalError err;
        err.code = 10;  // write fault
        err.writing = true;
        err.device = true;
        err.device_name = f->device;
        if (raise(err) != CriticalAnswer::Retry) return kWriteFault;
      }
    }
    case OpenFile::Kind::File:
      break;
  }
  // DOS: a write of 0 bytes cuts the file at the current position.
  int rc = count == 0 ? f->drive->truncate(f->file) : f->drive->write(f->file, buf, count, written);
  if (rc == kOk && verify_) f->drive->flush();
  return rc;
}

int Dos::seek(int handle, int32_t offset, Whence whence, uint32_t& pos) {
  pos = 0;
  OpenFile* f = file_of(handle);
  if (!f) return handle >= 0 && handle < kFirstHandle ? kOk : kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->seek(f->file, offset, whence, pos);
}

int Dos::commit(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return handle >= 0 && handle < kFirstHandle ? kOk : kInvalidHandle;
  if (f->kind == OpenFile::Kind::File) f->drive->flush();
  return kOk;
}

int Dos::truncate(int handle) {
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->truncate(f->file);
}

int Dos::close(int handle) {
  if (handle >= 0 && handle < kFirstHandle) return kOk;
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  std::unique_ptr<OpenFile> own = std::move(handles_[size_t(handle - kFirstHandle)]);
  int rc = kOk;
  if (own->kind == OpenFile::Kind::File) {
    rc = own->drive->close(own->file);
  } else if (own->kind == OpenFile::Kind::Printer) {
    if (own->pipe) ::pclose(own->pipe);
    if (own->fd >= 0) ::close(own->fd);
    if (own->inner >= 0) close(own->inner);
  }
  return rc;
}

int Dos::get_file_time(int handle, uint16_t& date, uint16_t& time) {
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) {
    DateTime t = now();
    date = uint16_t(((t.year - 1980) << 9) | (t.month << 5) | t.day);
    time = uint16_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    return kOk;
  }
  return f->drive->get_file_time(f->file, date, time);
}

int Dos::set_file_time(int handle, uint16_t date, uint16_t time) {
  OpenFile* f = file_of(handle);
  if (!f) return kInvalidHandle;
  if (f->kind != OpenFile::Kind::File) return kOk;
  return f->drive->set_file_time(f->file, date, time);
}

// ---------------------------------------------------------------- names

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
    if (!valid_char(c) && c != '?' && c != '*' && c != '.') return kFileNotFound;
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

// ---------------------------------------------------------------- drives

int Dos::set_current_drive(char letter) {
  letter = base::upper(letter);
  if (!drive_exists(letter)) return kInvalidDrive;
  current_ = letter;
  return kOk;
}

int Dos::free_space(char letter, DiskFree& out) {
  letter = letter == 0 ? current_ : base::upper(letter);
  Drive* d;
  if (int rc = check_drive(letter, d)) return rc;
  return d->free_space(out);
}

void Dos::disk_reset() {
  for (auto& [l, d] : drives_) d->reset();
}

#define DOS_FORWARD(call)                                      \
  Drive* d;                                                    \
  if (int rc = check_drive(base::upper(letter), d)) return rc; \
  return d->call

int Dos::get_device_params(char letter, DeviceParams& out) { DOS_FORWARD(get_device_params(out)); }
int Dos::set_device_params(char letter, const DeviceParams& in) {
  DOS_FORWARD(set_device_params(in));
}
int Dos::format_track(char letter, uint16_t head, uint16_t cylinder) {
  DOS_FORWARD(format_track(head, cylinder));
}
int Dos::get_media_id(char letter, MediaId& out) { DOS_FORWARD(get_media_id(out)); }
int Dos::set_media_id(char letter, const MediaId& in) { DOS_FORWARD(set_media_id(in)); }
int Dos::read_sectors(char letter, uint32_t first, uint16_t count, void* buf) {
  DOS_FORWARD(read_sectors(first, count, buf));
}
int Dos::write_sectors(char letter, uint32_t first, uint16_t count, const void* buf) {
  DOS_FORWARD(write_sectors(first, count, buf));
}
#undef DOS_FORWARD

bool Dos::is_removable(char letter) {
  Drive* d = drive(letter);
  if (d) return d->removable();
  const DriveSpec* s = drive_spec(letter);
  return s && s->kind != DriveSpec::Kind::Fixed;
}

// ---------------------------------------------------------------- critical errors

void Dos::set_critical_hook(CriticalHook hook) { hook_ = std::move(hook); }

CriticalAnswer Dos::raise(const CriticalError& err) {
  CriticalAnswer a = hook_ ? hook_(err) : CriticalAnswer::Fail;
  if (a == CriticalAnswer::Ignore && !err.allow_ignore) a = CriticalAnswer::Fail;
  if (a == CriticalAnswer::Retry && !err.allow_retry) a = CriticalAnswer::Fail;
  if (a == CriticalAnswer::Fail && !err.allow_fail) a = CriticalAnswer::Abort;  // as DOS does
  if (a == CriticalAnswer::Abort) terminate_program(exit_status::Abort);
  return a;
}

// ---------------------------------------------------------------- the rest

uint32_t Dos::free_memory() const {
  uint64_t bytes = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t value;
  std::string unit;
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") {
      bytes = value * 1024;
      break;
    }
  if (bytes == 0) {
    long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) bytes = uint64_t(pages) * uint64_t(size);
  }
  return uint32_t(std::min<uint64_t>(bytes, 0x7FFFFFFF));
}

DateTime Dos::now() const {
  if (clock_) return clock_();
  DateTime t;
  if (const char* fixed = std::getenv("BRIMVALE_NOW"); fixed && parse_now(fixed, t)) return t;
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  t.year = uint16_t(std::max(1980, tm.tm_year + 1900));
  t.month = uint8_t(tm.tm_mon + 1);
  t.day = uint8_t(tm.tm_mday);
  t.hour = uint8_t(tm.tm_hour);
  t.minute = uint8_t(tm.tm_min);
  t.second = uint8_t(std::min(59, tm.tm_sec));
  t.hundredths = uint8_t(ts.tv_nsec / 10000000);
  t.weekday = uint8_t(tm.tm_wday);
  return t;
}

int Dos::run_command(const std::string& command) {
  std::string shell = "/bin/sh";
  if (const char* c = std::getenv("COMSPEC"); c && *c) {
    std::string cs = c;
    if (cs.find('/') != std::string::npos ? ::access(cs.c_str(), X_OK) == 0 : command_exists(cs))
      shell = cs;
  }
  std::vector<std::string> args;
  std::string blank = command;
  blank.erase(0, blank.find_first_not_of(" \t"));
  if (blank.empty()) {
    args = {shell};
  } else {
    args = {shell, "-c", map_nul(command)};
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The command starts in the current directory of the current drive.
  if (Drive* d = drive(current_)) {
    std::string host = d->host_path(cwd_[current_]);
    if (!host.empty()) posix_spawn_file_actions_addchdir_np(&actions, host.c_str());
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!child_env_.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
  }
  for (const auto& [name, value] : child_env_) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid;
  int rc = posix_spawnp(&pid, shell.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void Dos::print(const std::string& text) {
  if (console_) {
    console_(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string Dos::locate_program_dir(const std::string& executable) {
  std::string found;
  char* real = executable.empty() ? nullptr : ::realpath(executable.c_str(), nullptr);
  if (real) {
    std::string exe = real;
    std::free(real);
    std::string dir = exe.substr(0, std::max<size_t>(exe.rfind('/'), 1));
    size_t best = 0;
    for (auto& [letter, d] : drives_) {
      std::string root = d->host_root();
      if (root.empty()) continue;
      bool inside = root == "/" || dir == root ||
                    (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
                     dir[root.size()] == '/');
      if (!inside || (!found.empty() && root.size() <= best)) continue;
      std::string rel = root == "/" ? dir : dir.substr(root.size());
      std::string abs;
      bool ok = true;
      size_t i = 0;
      while (ok && i < rel.size()) {
        size_t j = rel.find('/', i + 1);
        if (j == std::string::npos) j = rel.size();
        std::string comp = rel.substr(i + 1, j - i - 1);
        i = j;
        if (comp.empty()) continue;
        std::string up = base::upper(comp);
        ok = valid_83_name(up) && up == base::upper(comp);
        for (unsigned char ch : comp) ok = ok && ch < 0x80;
        abs += "\\" + up;
      }
      if (!ok) continue;
      if (abs.empty()) abs = "\\";
      // The DOS path must lead back to this very folder.
      char* back = nullptr;
      std::string host = d->host_path(abs);
      if (!host.empty()) back = ::realpath(host.c_str(), nullptr);
      bool same = back && dir == back;
      std::free(back);
      if (!same) continue;
      found = std::string(1, letter) + ":" + (abs == "\\" ? "\\" : abs + "\\");
      best = root.size();
    }
  }
  if (found.empty()) {
    found = "C:\\BRIM\\";
    if (Drive* c = drive('C'); c && !c->is_dir("\\BRIM")) c->make_dir("\\BRIM");
  }
  program_dir_ = found;
  return found;
}

}  // namespace dos
