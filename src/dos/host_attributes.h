// What a Linux file keeps beside its DOS attributes: its permission bits,
// owner and group, the bits of its folder and its modification time to the
// nanosecond; and giving them back to a restored file or folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/dos_types.h"

namespace dos {

struct HostAttributes {
  std::optional<uint32_t> mode{};      // the file's permission bits (07777)
  std::optional<uint32_t> dir_mode{};  // those of the folder it lies in
  std::optional<int64_t> mtime_ns{};   // nanoseconds since 1970
  std::optional<uint32_t> uid{}, gid{};
  bool empty() const { return !mode && !dir_mode && !mtime_ns && !uid && !gid; }
  bool operator==(const HostAttributes&) const = default;
};

// A time in nanoseconds since 1970 as whole seconds (rounded down, also
// before 1970) and the nanoseconds after them, 0 to 999999999.
struct SecondsAndNanos {
  int64_t seconds = 0, nanos = 0;
};
SecondsAndNanos split_nanoseconds(int64_t ns);

// The attributes a stamp of a file holds (all but the folder's bits).
HostAttributes attributes_of(const HostStamp& stamp);
// The permission bits of a host folder; nothing when it cannot be told.
std::optional<uint32_t> host_folder_mode(const std::string& host_dir);

// Whether owners and groups are given back: only root may give them.
bool running_as_root();
// The process's file mode creation mask, read without changing it.
uint32_t process_umask();
// The bits a restored file gets: the archived ones less the umask, so
// never wider than they were.
inline uint32_t restored_mode(uint32_t archived, uint32_t umask) {
  return archived & 0777 & ~umask;
}

// Gives a host file (by path or open descriptor) what `a` holds: owner and
// group when running as root (a refusal is passed over, as tar does), the
// permission bits `mode` when given (already narrowed by the caller), and
// the exact modification time. 0, or 5 (access denied) when the bits or
// the time cannot be set.
[[nodiscard]] int give_host_attributes(const std::string& host_path, const HostAttributes& a,
                                       std::optional<uint32_t> mode);
[[nodiscard]] int give_host_attributes(int fd, const HostAttributes& a,
                                       std::optional<uint32_t> mode);
// The permission bits of a folder the restore made. 0 or 5.
[[nodiscard]] int give_folder_mode(const std::string& host_dir, uint32_t mode);

}  // namespace dos
