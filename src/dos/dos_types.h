// The values DOS calls trade in: attribute bits, open modes, directory
// entries, free-space fields, the clock, critical errors and the formatting
// IOCTL's parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dos {

namespace attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace attr

// Open modes of DOS function 3Dh (access bits only).
enum class OpenMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class Whence : uint8_t { Start = 0, Current = 1, End = 2 };

// The fields of a find-first/find-next result. `search` is the search state
// DOS keeps in the DTA: copying a FindData saves it, assigning it back
// restores it, so nested searches each continue where they stopped.
struct FindData {
  std::string name;  // "NAME.EXT", upper case
  uint8_t attrib = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  bool too_large = false;  // host file of 2 GiB or more: size reads 0x7FFFFFFF
  struct Search {
    int drive = -1;       // 0 = A:
    std::string dir;      // drive-relative directory, "\" or "\SUB"
    std::string pattern;  // 8.3 wildcard pattern, upper case
    uint8_t attrib = 0;   // attribute mask asked for
    uint32_t next = 0;    // index of the next candidate entry
    std::string last;     // name of the entry returned last (fixed drives
                          // resume after it, so deletions do not skip entries)
  } search;
};

// What tells one state of a host file from another: a file anyone changed,
// replaced or moved has another stamp.
struct HostStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  uint32_t mode = 0, uid = 0, gid = 0;  // what a Linux file keeps besides
  bool operator==(const HostStamp&) const = default;
};

struct DiskFree {
  uint16_t sectors_per_cluster = 0;
  uint16_t bytes_per_sector = 0;
  uint16_t free_clusters = 0;
  uint16_t total_clusters = 0;
  uint32_t cluster_bytes() const { return uint32_t(sectors_per_cluster) * bytes_per_sector; }
  uint32_t free_bytes() const { return cluster_bytes() * free_clusters; }
};

// A drive's true figures, beyond what 16-bit cluster counts reach.
struct DiskSpace {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
  uint32_t cluster_bytes = 1;  // the unit files are allocated in
};

struct DateTime {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
  uint8_t weekday = 0;  // 0 = Sunday
};

// A critical error raised by a removable-media or device operation, in the
// terms DOS hands to interrupt 24h.
struct CriticalError {
  uint8_t code = 0;   // 0 write protect, 2 not ready, 4 data (CRC), 10 write fault, 11 read fault,
                      // 12 general failure, 9 out of paper
  uint8_t drive = 0;  // 0 = A:, for disk errors
  bool writing = false;  // bit 8 of the status word
  bool device = false;   // bit 15: a character device, not a disk
  bool allow_retry = true, allow_fail = true, allow_ignore = false;
  std::string device_name;  // for character devices ("LPT1", "PRN")
  uint16_t status_word() const;
};

enum class CriticalAnswer { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };
using CriticalHook = std::function<CriticalAnswer(const CriticalError&)>;

// Parameters of the generic IOCTL (440Dh, category 08h) as formatting uses them.
struct DeviceParams {
  uint8_t special = 0;
  uint8_t device_type = 7;  // 0 360K, 1 1.2M, 2 720K, 7 1.44M, 9 2.88M
  uint16_t device_attributes = 0;
  uint16_t cylinders = 80;
  uint8_t media_type = 0;
  // BIOS parameter block
  uint16_t bytes_per_sector = 512;
  uint8_t sectors_per_cluster = 1;
  uint16_t reserved_sectors = 1;
  uint8_t fats = 2;
  uint16_t root_entries = 224;
  uint16_t total_sectors = 2880;
  uint8_t media = 0xF0;
  uint16_t sectors_per_fat = 9;
  uint16_t sectors_per_track = 18;
  uint16_t heads = 2;
  uint32_t hidden_sectors = 0;
  uint32_t large_sectors = 0;
  // Track layout (set device parameters): the sector numbers of one track in
  // the order they are laid down, each of `size` bytes. Empty keeps the
  // layout the drive has.
  struct TrackSector {
    uint16_t number = 0;
    uint16_t size = 512;
  };
  std::vector<TrackSector> track_layout;
};

struct MediaId {
  uint32_t serial = 0;
  std::string label = "NO NAME    ";  // 11 characters
  std::string fs_type = "FAT12   ";   // 8 characters
};

}  // namespace dos
