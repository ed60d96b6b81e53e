#include "dos/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos.h"

namespace dos {
bool HostFile::stamp(HostStamp& out) const { return fd_ >= 0 && host_stamp_of(fd_, out); }

bool HostFile::opened_stamp(HostStamp& out) const {
  if (fd_ < 0) return false;
  out = opened_;
  return true;
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Opened without waiting (a FIFO put there meanwhile would block), and kept
// only when it is a regular file: its one fstat also gives the stamp.
int HostFile::open(const std::string& host_path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0)
    return errno == ENOENT ? kFileNotFound : errno == EACCES ? kAccessDenied : kPathNotFound;
  if (!host_stamp_of(fd_, opened_)) {  // not a regular file
    ::close(fd_);
    fd_ = -1;
    return kAccessDenied;
  }
  return kOk;
}

int HostFile::read(void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (fd_ < 0) return kInvalidHandle;
  auto* out = static_cast<char*>(buf);
  while (got < count) {
    const ssize_t n = ::read(fd_, out + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kReadFault;
    if (n == 0) break;
    got += uint32_t(n);
  }
  return kOk;
}

int HostFile::seek(uint32_t offset) {
  if (fd_ < 0) return kInvalidHandle;
  return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset) ? kOk : kSeekError;
}

std::string executable_dir() {
  std::string exe = executable_path();
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

int write_host_script(const std::string& host_path, const std::string& text) {
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return errno == ENOENT ? kPathNotFound : kAccessDenied;
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  // An existing file keeps its mode through O_CREAT: make it executable.
  ok = ::fchmod(fd, 0755) == 0 && ok;
  // close() stands left of `&& ok` so that it runs even after a failed write or fchmod.
  ok = ::close(fd) == 0 && ok;
  return ok ? kOk : kWriteFault;
}
}  // namespace dos
