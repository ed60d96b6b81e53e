// A read-only file of the host outside every drive: the files that come with
// the program itself, such as the help file the build leaves beside the
// executable when the program directory holds none.
#pragma once

#include <cstdint>
#include <string>

#include "dos/host_stamp.h"

namespace dos {

// May be used from any thread, one object per thread.
class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Each call returns 0 or a DOS error code, as the handle calls do.
  [[nodiscard]] int open(const std::string& host_path);
  [[nodiscard]] int read(void* buf, uint32_t count, uint32_t& got);
  [[nodiscard]] int seek(uint32_t offset);  // from the start of the file
  bool is_open() const { return fd_ >= 0; }
  // The stamp of the open file now; false when none is open or it cannot be told.
  bool stamp(HostStamp& out) const;
  // Its stamp as it was opened (no look at the file).
  bool opened_stamp(HostStamp& out) const;

 private:
  int fd_ = -1;
  HostStamp opened_;
};

// The host folder holding the running executable ("" when unknown).
std::string executable_dir();
// Writes a host shell script (mode 0755, replacing any file of that name):
// the Linux launcher the installer puts beside BRIM.BAT. 0 or a DOS error.
[[nodiscard]] int write_host_script(const std::string& host_path, const std::string& text);
}  // namespace dos
