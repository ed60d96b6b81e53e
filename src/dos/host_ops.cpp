/*
 * Translates errno values to DOS codes, formats attribute text and renames without replacing. The
 * rename returns a raw errno, which a caller can pass to dos_error_of() for a DOS code.
 */
#include "dos/host_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dos {

int dos_error_of(int e, int missing) {
  switch (e) {
    case ENOENT:
      return missing;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EXDEV:
      return kNotSameDevice;
    case EEXIST:
      return kAccessDenied;
    case ENOMEM:
      return kInsufficientMemory;
    default:
      return kAccessDenied;
  }
}

std::string dosattrib_text(uint8_t attrib) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%x", unsigned(attrib));
  return buf;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int e = errno;
  // Only these two mean the flag is unsupported; others, such as EEXIST, are final answers.
  if (e != EINVAL && e != ENOSYS) return e;
  // A file system without RENAME_NOREPLACE: a look first, then a plain rename.
  if (::access(to.c_str(), F_OK) == 0 || errno != ENOENT) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace dos
