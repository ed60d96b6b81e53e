/*
 * Reads the permission bits, owner, group and times of host files and sets them again. The two
 * give_host_attributes forms, by path and by descriptor, take the same steps in the same order:
 * owner, bits, time. They stop at the first failure of the last two, so earlier steps may already
 * have taken effect.
 */
#include "dos/host_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dos/errors.h"

namespace dos {

HostAttributes attributes_of(const HostStamp& stamp) {
  HostAttributes a;
  a.mode = stamp.mode & 07777;
  a.mtime_ns = stamp.mtime_ns;
  a.uid = stamp.uid;
  a.gid = stamp.gid;
  return a;
}

std::optional<uint32_t> host_folder_mode(const std::string& host_dir) {
  struct stat st {};
  if (host_dir.empty() || ::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return uint32_t(st.st_mode & 07777);
}

bool running_as_root() { return ::geteuid() == 0; }

uint32_t process_umask() {
  // /proc tells it without the set-and-set-back that would race with the
  // threads creating files meanwhile.
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mask & 0777;
  }
  // Reached when /proc cannot be read or has no Umask line. The call can tell the mask only by
  // setting a new one, so the old one is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return uint32_t(mask) & 0777;
}

SecondsAndNanos split_nanoseconds(int64_t ns) {
  constexpr int64_t kNanos = 1000000000;
  SecondsAndNanos t{ns / kNanos, ns % kNanos};
  // Division rounds toward zero, so times before 1970 need a step down: -1 gives 0 seconds and -1
  // nanoseconds, which becomes -1 and 999999999.
  if (t.nanos < 0) {
    t.nanos += kNanos;
    --t.seconds;
  }
  return t;
}

namespace {
timespec exact_time(int64_t ns) {
  const SecondsAndNanos t = split_nanoseconds(ns);
  return timespec{time_t(t.seconds), long(t.nanos)};
}
}  // namespace

int give_host_attributes(const std::string& host_path, const HostAttributes& a,
                         std::optional<uint32_t> mode) {
  const char* p = host_path.c_str();
  // Owner before bits: a change of owner can clear the set-user-ID and set-group-ID bits, which
  // the chmod then puts back.
  if (a.uid && a.gid && running_as_root()) (void)::chown(p, uid_t(*a.uid), gid_t(*a.gid));
  if (mode && ::chmod(p, mode_t(*mode)) != 0) return kAccessDenied;
  if (a.mtime_ns) {
    // UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, exact_time(*a.mtime_ns)};
    if (::utimensat(AT_FDCWD, p, times, 0) != 0) return kAccessDenied;
  }
  return kOk;
}

int give_host_attributes(int fd, const HostAttributes& a, std::optional<uint32_t> mode) {
  if (a.uid && a.gid && running_as_root()) (void)::fchown(fd, uid_t(*a.uid), gid_t(*a.gid));
  if (mode && ::fchmod(fd, mode_t(*mode)) != 0) return kAccessDenied;
  if (a.mtime_ns) {
    const timespec times[2] = {{0, UTIME_OMIT}, exact_time(*a.mtime_ns)};
    if (::futimens(fd, times) != 0) return kAccessDenied;
  }
  return kOk;
}

int give_folder_mode(const std::string& host_dir, uint32_t mode) {
  return ::chmod(host_dir.c_str(), mode_t(mode & 07777)) == 0 ? kOk : kAccessDenied;
}

}  // namespace dos
