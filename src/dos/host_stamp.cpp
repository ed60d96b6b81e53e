/*
 * Fills a HostStamp from the host's stat data, found by path or by open descriptor. Both ways end
 * in stamp_of, which accepts regular files only and leaves the output untouched otherwise.
 */
#include "dos/host_stamp.h"

#include <sys/stat.h>

namespace dos {
namespace {
bool stamp_of(const struct stat& st, HostStamp& out) {
  if (!S_ISREG(st.st_mode)) return false;
  out.device = uint64_t(st.st_dev);
  out.inode = uint64_t(st.st_ino);
  out.size = uint64_t(st.st_size);
  // Widened to 64 bits before multiplying, so that a narrower time_t cannot overflow.
  out.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.ctime_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  out.mode = uint32_t(st.st_mode & 07777);
  out.uid = uint32_t(st.st_uid);
  out.gid = uint32_t(st.st_gid);
  return true;
}
}  // namespace

bool host_stamp(const std::string& host_path, HostStamp& out) {
  struct stat st {};
  return ::stat(host_path.c_str(), &st) == 0 && stamp_of(st, out);
}

bool host_stamp_of(int fd, HostStamp& out) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && stamp_of(st, out);
}
}  // namespace dos
