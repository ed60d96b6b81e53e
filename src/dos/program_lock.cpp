// One process per program directory: an advisory lock on a file of the
// directory, taken by flock so that it dies with the process (a kill
// included) and no file left behind can block the next run. The holder
// writes its process ID into the file; another process reads it only
// while the lock is held, so a stale number is never believed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "dos/dos.h"

namespace dos {
namespace {

// The process ID the holder wrote; 0 when it has not written it yet.
long holder_of(int fd) {
  for (int tries = 0; tries < 50; ++tries) {
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    long pid = 0;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
      pid = pid * 10 + (buf[i] - '0');
    if (pid > 0) return pid;
    // The holder takes the lock first and writes its number just after.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

// Tries the lock on an open file: 0 taken, kSharingViolation held by
// another process, or kAccessDenied.
int try_lock(int fd, long& holder) {
  holder = 0;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return kAccessDenied;
    holder = holder_of(fd);
    return kSharingViolation;
  }
  return kOk;
}

}  // namespace

Dos::DirectoryLock::~DirectoryLock() {
  if (fd >= 0) ::close(fd);
}

int Dos::hold_exclusive(const std::string& path, long& holder) {
  holder = 0;
  const std::string full = full_path(path);
  if (directory_lock_.fd >= 0 && directory_lock_.path == full) return kOk;
  // The file is made through the drive so that it gets a DOS name there.
  int handle = -1;
  if (open(full, OpenMode::Read, handle) == kOk || create_new(full, 0, handle) == kOk)
    (void)close(handle);
  const std::string host = host_path(full);
  if (host.empty()) return kOk;  // not a host file: no other process can share it
  const int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return kAccessDenied;
  if (int rc = try_lock(fd, holder)) {
    ::close(fd);
    return rc;
  }
  const std::string pid = std::to_string(long(::getpid())) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    // The lock holds without the number; others then name no process.
  }
  if (directory_lock_.fd >= 0) ::close(directory_lock_.fd);
  directory_lock_.fd = fd;
  directory_lock_.path = full;
  return kOk;
}

bool Dos::held_elsewhere(const std::string& path, long& holder) {
  holder = 0;
  const std::string host = host_path(full_path(path));
  if (host.empty()) return false;  // no lock file: nobody has opened a catalogue there
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = try_lock(fd, holder) == kSharingViolation;
  ::close(fd);  // a lock taken here ends with its descriptor
  return held;
}

}  // namespace dos
