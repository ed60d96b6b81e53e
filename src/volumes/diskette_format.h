// Diskette formatting: the format check run before a new volume is labelled,
// FormatDisk, which lays a whole FAT12 diskette down through the generic
// IOCTL and absolute sector services, and the probe that tells whether the
// diskette in a drive is formatted.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/result.h"
#include "dos/dos.h"

namespace volumes {

// Checking or labelling a new volume: the mount prompt is to be shown again
// (another diskette may go in).
constexpr int kPromptAgain = -5;

// Results of FormatDisk.
constexpr int kFormatted = 0;
constexpr int kFormattedWithFlaws = 1;
constexpr int kFormatUnusable = -1;
constexpr int kFormatBadDrive = -2;
constexpr int kFormatOldDos = -3;
constexpr int kFormatWriteProtected = -4;
constexpr int kFormatNotReady = -5;
constexpr int kFormatNoMemory = -6;
// The medium keeps a size of its own (a USB drive formats only its native
// capacity, a loop device has the size of its file).
constexpr int kFormatWrongCapacity = -7;

// Drive types of the diskette drives (0 = not a supported diskette drive).
constexpr int kDrive360K = 1;
constexpr int kDrive1200K = 2;
constexpr int kDrive720K = 3;
constexpr int kDrive1440K = 4;
constexpr int kDrive2880K = 5;

// The drive type for the device-type byte of the device parameters; 0 for
// every device that is not a supported diskette drive.
int diskette_drive_type(uint8_t device_type);

// One diskette format. Every format has 512-byte sectors, 1 reserved sector,
// 2 FATs, 2 heads and no hidden sectors.
struct MediaFormat {
  const char* name;  // "360K", "1.2M", "720K", "1.44M"
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint16_t total_sectors;
  uint8_t media;
  uint16_t sectors_per_fat;
  uint16_t sectors_per_track;

  static constexpr uint16_t kBytesPerSector = 512;
  static constexpr uint16_t kReservedSectors = 1;
  static constexpr uint8_t kFats = 2;
  static constexpr uint16_t kHeads = 2;

  uint16_t cylinders() const { return total_sectors / (sectors_per_track * kHeads); }
  uint16_t root_sectors() const { return (root_entries + 15) / 16; }
  uint16_t first_data_sector() const {
    return kReservedSectors + kFats * sectors_per_fat + root_entries * 32 / kBytesPerSector;
  }
  uint16_t data_sectors() const { return total_sectors - first_data_sector(); }
};

// The format FormatDisk lays down on a drive of `drive_type` (1..5) for the
// high or low capacity; nullptr for an unknown drive type.
const MediaFormat* media_format(int drive_type, bool high_capacity);

// The 512-byte boot sector of a format, with the volume serial number.
std::array<uint8_t, 512> build_boot_sector(const MediaFormat& format, uint32_t serial);

// Seconds since 1 January 1970 of a date and time (the volume serial number).
uint32_t seconds_since_1970(const dos::DateTime& when);

// Called once per cylinder with (cylinder index from 0, number of cylinders).
using FormatProgress = std::function<void(int cylinder, int cylinders)>;

// The screen operations the format check needs. The archive screen
// implements them on the screen toolkit; tests use a recording double.
class FormatScreen {
 public:
  virtual ~FormatScreen() = default;
  // Shows a centred box of `lines`, then the key wait: reads keys until one
  // whose upper-case character occurs in `keys` or Esc is pressed (F3 opens
  // the DOS shell, as everywhere; other keys sound tone sequence 1), closes
  // the box and returns the key in upper case, Esc as 27.
  virtual int box_key_wait(const std::vector<std::string>& lines, const std::string& keys) = 0;
  // The progress window: opened with its title and first text, its text
  // rewritten at a row and column inside it, closed.
  virtual void open_progress(const std::string& title, const std::string& text) = 0;
  virtual void write_progress(int row, int column, const std::string& text) = 0;
  virtual void close_progress() = 0;
  // Advances the archive drive's volume gauge in fraction mode:
  // volume_gauge(drive, 0, total, done).
  virtual void volume_gauge(char drive, long done, long total) = 0;
  // Empties the volume gauge after a format that gave no diskette: its
  // cylinder count would stay under the statistics as a stray figure.
  virtual void clear_gauge(char drive) = 0;
};

// The progress display of a format: the "[ Formatting ]" window with
// "%d cylinders of %d formatted " and the volume gauge. Closes its window
// after the last cylinder, and on close() if it is still open.
class FormatProgressWindow {
 public:
  FormatProgressWindow(FormatScreen& screen, char drive) : screen_(screen), drive_(drive) {}
  ~FormatProgressWindow() { close(); }
  FormatProgressWindow(const FormatProgressWindow&) = delete;
  FormatProgressWindow& operator=(const FormatProgressWindow&) = delete;

  void update(int cylinder, int cylinders);
  void close();
  bool is_open() const { return open_; }

 private:
  FormatScreen& screen_;
  char drive_;
  bool open_ = false;
};

// Formatting on one DOS. The DOS version is the one DOS reports; tests may
// pretend an older one.
class Formatter {
 public:
  explicit Formatter(dos::Dos& dos) : dos_(dos), version_(dos.version()) {}
  void set_dos_version(uint16_t version) { version_ = version; }  // major in the high byte

  // 0 when `drive` is a supported diskette drive on DOS 3.20 or later (its
  // drive type in `drive_type`); -3 on an older DOS; -2 for a drive that is
  // not removable, whose device parameters cannot be had, or whose type is
  // not a supported diskette drive.
  [[nodiscard]] int drive_check(char drive, int* drive_type = nullptr);

  // 1 when the boot sector of the diskette in `drive` can be read, 0 when it
  // cannot, -6 when no sector buffer can be had, or drive_check's negative
  // result. Resets the disk after the read.
  [[nodiscard]] int probe(char drive);

  // Formats the diskette in `drive` in the drive's high or low capacity.
  // `data_sectors` and `flawed_sectors` are set when the format succeeds.
  // Results: kFormatted .. kFormatNoMemory above.
  [[nodiscard]] int FormatDisk(char drive, bool high_capacity, const FormatProgress& progress,
                               int& data_sectors, int& flawed_sectors);

  // The check of a new volume before it is labelled. `diskcap` is the
  // options record's capacity ('0'..'3'); `format_now` is the mount's
  // format-at-once flag, cleared when a format starts. kDone to go on
  // labelling, kPromptAgain, or kStopped to give up the mount.
  [[nodiscard]] int format_check(FormatScreen& screen, base::Reporter& reporter, char drive,
                                 char diskcap, bool& format_now);

 private:
  bool dos_at_least(int major, int minor) const;

  dos::Dos& dos_;
  uint16_t version_;
};

}  // namespace volumes
