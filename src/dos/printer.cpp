// The printer devices PRN, LPT1 and LPT2: each open of one sends its output
// to the target the drive table maps it to (a command, a host file, or a
// file named by a DOS path).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "dos/dos.h"
#include "dos/open_file.h"

namespace dos {
namespace {

int open_for_append(const std::string& host_path) {
  return ::open(host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// A printer file in a fixed drive's folder. A symbolic link in its place is
// followed only when it leads to a file inside the drive's root, as for
// every other file of a fixed drive.
int open_in_drive_for_append(const std::string& host_path, const std::string& root) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(host_path.c_str(), kFlags | O_NOFOLLOW, 0666);
  if (fd >= 0 || errno != ELOOP || root.empty()) return fd;
  char* real = ::realpath(host_path.c_str(), nullptr);
  if (!real) return -1;
  const std::string target = real;
  std::free(real);
  if (target.compare(0, root.size(), root) != 0 ||
      (target.size() > root.size() && target[root.size()] != '/' && root != "/"))
    return -1;
  return ::open(target.c_str(), (kFlags & ~O_CREAT) | O_NOFOLLOW);
}

// Writes to a printer command. One that has gone away must not kill the
// program by SIGPIPE: the signal is blocked and a pending one taken back.
bool write_pipe(FILE* pipe, const void* buf, uint32_t count) {
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  const size_t n = std::fwrite(buf, 1, count, pipe);
  const bool ok = n == count && std::fflush(pipe) == 0;
  if (!ok) {
    std::clearerr(pipe);
    struct timespec zero {};
    while (sigtimedwait(&set, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

CriticalError printer_error(int dos_error, const std::string& device) {
  CriticalError err;
  err.code = critical_code(dos_error);
  err.writing = true;
  err.device = true;
  err.device_name = device;
  return err;
}

}  // namespace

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

// A printer file named by a DOS path. "LPT1.TXT" is itself a device name to
// DOS, so on a fixed drive the host file is opened directly; elsewhere the
// file is opened (or made) without device names and written at its end.
int Dos::open_printer_file(OpenFile& f, const std::string& path) {
  Located at;
  if (locate_entry(path, at) != kOk) return kNotReady;
  const std::string host = at.drive->host_path(at.dir);
  if (!host.empty() && !at.name.empty()) {
    f.fd = open_in_drive_for_append(host + "/" + at.name, at.drive->host_root());
    return f.fd < 0 ? kNotReady : kOk;
  }
  int rc = open_or_create(path, Opening::Open, 0, OpenMode::Write, f.inner, false);
  if (rc == kFileNotFound)
    rc = open_or_create(path, Opening::Create, 0, OpenMode::Write, f.inner, false);
  if (rc != kOk) return kNotReady;
  uint32_t pos;
  // A printer file that cannot seek is written from its start.
  (void)seek(f.inner, 0, Whence::End, pos);
  return kOk;
}

int Dos::open_printer_target(OpenFile& f, const std::string& target) {
  if (target.rfind("file:", 0) == 0) {
    f.fd = open_for_append(target.substr(5));
    return f.fd < 0 ? kNotReady : kOk;
  }
  if (target.rfind("dos:", 0) == 0) return open_printer_file(f, target.substr(4));
  const std::string cmd = target.rfind("cmd:", 0) == 0 ? target.substr(4) : target;
  f.pipe = ::popen(("(" + cmd + ") >/dev/null 2>&1").c_str(), "w");
  return f.pipe ? kOk : kNotReady;
}

int Dos::open_device(const std::string& device, int& handle) {
  auto f = std::make_unique<OpenFile>();
  f->device = device;
  if (device == "CON") {
    f->kind = OpenFile::Kind::Console;
  } else if (device == "PRN" || device.rfind("LPT", 0) == 0) {
    f->kind = OpenFile::Kind::Printer;
    const std::string target = printer_target(device);
    while (open_printer_target(*f, target) != kOk)
      if (raise(printer_error(kNotReady, device)) != CriticalAnswer::Retry) return kNotReady;
  } else {
    f->kind = OpenFile::Kind::Nul;
  }
  return new_handle(std::move(f), handle);
}

int Dos::write_printer(OpenFile& f, const void* buf, uint32_t count, uint32_t& written) {
  if (f.inner >= 0) return write(f.inner, buf, count, written);
  for (;;) {
    const bool ok =
        f.fd >= 0 ? ::write(f.fd, buf, count) == ssize_t(count) : write_pipe(f.pipe, buf, count);
    if (ok) {
      written = count;
      return kOk;
    }
    if (raise(printer_error(kWriteFault, f.device)) != CriticalAnswer::Retry) return kWriteFault;
  }
}

void Dos::close_printer(OpenFile& f) {
  // The printer has taken what it was given; how the command ends, or a
  // failing close of the file, is not the program's concern.
  if (f.pipe) (void)::pclose(f.pipe);
  if (f.fd >= 0) (void)::close(f.fd);
  if (f.inner >= 0) (void)close(f.inner);
}

}  // namespace dos
