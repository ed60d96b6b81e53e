#include "dos/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos.h"

namespace dos {
bool HostFile::stamp(HostStamp& out) const { return file_ && host_stamp_of(::fileno(file_), out); }

HostFile::~HostFile() {
  if (file_) std::fclose(file_);
}

int HostFile::open(const std::string& host_path) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return errno == ENOENT ? kFileNotFound : kPathNotFound;
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  file_ = std::fopen(host_path.c_str(), "rb");
  return file_ ? kOk : kAccessDenied;
}

int HostFile::read(void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (!file_) return kInvalidHandle;
  got = uint32_t(std::fread(buf, 1, count, file_));
  return std::ferror(file_) ? kReadFault : kOk;
}

int HostFile::seek(uint32_t offset) {
  if (!file_) return kInvalidHandle;
  return std::fseek(file_, long(offset), SEEK_SET) == 0 ? kOk : kSeekError;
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
  ok = ::close(fd) == 0 && ok;
  return ok ? kOk : kWriteFault;
}
}  // namespace dos
