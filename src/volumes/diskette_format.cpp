/*
 * Formats a diskette through DOS services and decides, before a volume is labelled, whether
 * formatting is needed at all. format_check drives the rest: it tests the DOS version and the
 * drive, probes the diskette unless a format was asked for, runs FormatDisk and turns its result
 * into a message and a next step. FormatDisk formats track by track, records flawed tracks in a
 * FAT held in memory, and writes the boot sector, the FAT copies and the root directory once all
 * the tracks are done. The drive's parameters are changed for the duration and put back on every
 * way out.
 */
#include "volumes/diskette_format.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "base/le.h"
#include "base/result.h"
#include "base/text_format.h"
#include "volumes/format_boot.h"

namespace volumes {
namespace {

constexpr MediaFormat k360K{"360K", 2, 112, 720, 0xFD, 2, 9};
constexpr MediaFormat k1200K{"1.2M", 1, 224, 2400, 0xF9, 7, 15};
constexpr MediaFormat k720K{"720K", 2, 112, 1440, 0xF9, 3, 9};
constexpr MediaFormat k1440K{"1.44M", 1, 224, 2880, 0xF0, 9, 18};

// The FAT12 mark for a cluster that must not be allocated.
constexpr uint16_t kBadCluster = 0xFF7;

void put_text(uint8_t* p, const char* text, size_t length) { std::copy(text, text + length, p); }

// 12-bit FAT entries: entry n starts at byte n * 3 / 2; odd entries use the
// upper nibble of that byte.
uint16_t fat12_get(const std::vector<uint8_t>& fat, uint32_t n) {
  // Two bytes are read even for a 12-bit entry, so at + 1 must lie inside the table. With a table
  // starting F9 FF FF, entry 0 reads 0xFF9 and entry 1 reads 0xFFF.
  size_t at = n * 3 / 2;
  uint16_t pair = uint16_t(fat[at] | (fat[at + 1] << 8));
  return (n & 1) ? uint16_t(pair >> 4) : uint16_t(pair & 0x0FFF);
}
// Neighbouring entries share a byte, so half of it has to be kept. Setting entry 5 to 0xFF7 puts 7
// in the upper nibble of byte 7, leaves entry 4's nibble below it alone, and stores 0xFF in byte
// 8.
void fat12_set(std::vector<uint8_t>& fat, uint32_t n, uint16_t value) {
  size_t at = n * 3 / 2;
  if (n & 1) {
    fat[at] = uint8_t((fat[at] & 0x0F) | ((value << 4) & 0xF0));
    fat[at + 1] = uint8_t(value >> 4);
  } else {
    fat[at] = uint8_t(value);
    fat[at + 1] = uint8_t((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  }
}

// An absolute write's DOS error as FormatDisk reports it.
int write_result(int dos_error) {
  if (dos_error == dos::kWriteProtect) return kFormatWriteProtected;
  if (dos_error == dos::kNotReady) return kFormatNotReady;
  return kFormatUnusable;
}

}  // namespace

// Maps the device type DOS reports to a drive type. 0 stands for anything that is not a known
// diskette drive, and drive_check rejects it.
int diskette_drive_type(uint8_t device_type) {
  switch (device_type) {
    case 0:
      return kDrive360K;
    case 1:
      return kDrive1200K;
    case 2:
      return kDrive720K;
    case 7:
      return kDrive1440K;
    case 9:
      return kDrive2880K;
    default:
      return 0;
  }
}

// Drives with a single capacity ignore high_capacity, and a 2.88M drive is formatted as 1.44M at
// most. Null comes back only for a type that diskette_drive_type does not produce, which is why
// FormatDisk can dereference the result once drive_check has passed.
const MediaFormat* media_format(int drive_type, bool high_capacity) {
  switch (drive_type) {
    case kDrive360K:
      return &k360K;
    case kDrive1200K:
      return high_capacity ? &k1200K : &k360K;
    case kDrive720K:
      return &k720K;
    case kDrive1440K:
    case kDrive2880K:
      return high_capacity ? &k1440K : &k720K;
    default:
      return nullptr;
  }
}

std::array<uint8_t, 512> build_boot_sector(const MediaFormat& format, uint32_t serial) {
  std::array<uint8_t, 512> s{};
  uint8_t* p = s.data();
  p[0] = 0xEB;  // jump to the boot program at byte 62
  // The displacement counts from the end of the two-byte jump: 2 + 0x3C (60) is byte 62.
  p[1] = 0x3C;
  p[2] = 0x90;
  put_text(p + 3, "IBM 4.01", 8);
  base::put_u16(p + 11, MediaFormat::kBytesPerSector);
  p[13] = format.sectors_per_cluster;
  base::put_u16(p + 14, MediaFormat::kReservedSectors);
  p[16] = MediaFormat::kFats;
  base::put_u16(p + 17, format.root_entries);
  base::put_u16(p + 19, format.total_sectors);
  p[21] = format.media;
  base::put_u16(p + 22, format.sectors_per_fat);
  base::put_u16(p + 24, format.sectors_per_track);
  base::put_u16(p + 26, MediaFormat::kHeads);
  base::put_u32(p + 28, 0);  // hidden sectors
  p[32] = 0;                 // large-sector count, first byte; 33..37 stay zero
  // This value announces that the serial number, volume label and file system name that follow are
  // present.
  p[38] = 0x29;              // extended boot signature
  base::put_u32(p + 39, serial);
  put_text(p + 43, "NO NAME    ", 11);
  put_text(p + 54, "FAT12   ", 8);
  std::span<const uint8_t> program = boot_program();
  // The copy is capped at the room set aside for the program; a shorter program leaves zeros
  // behind it.
  std::copy_n(program.begin(), std::min(program.size(), kBootProgramSize), p + kBootProgramOffset);
  // The BIOS looks for these two bytes at the end of a boot sector.
  p[510] = 0x55;
  p[511] = 0xAA;
  return s;
}

// Years are counted from March, so that a leap day falls at the end of its year. For 1 January
// 1970 y is 1969, era 4, yoe 369, mp 10 and doy 306; doe is then 135080, and 4 * 146097 + 135080 -
// 719468 gives day 0.
uint32_t seconds_since_1970(const dos::DateTime& when) {
  // Days from the civil date (proleptic Gregorian calendar).
  int y = when.year - (when.month <= 2 ? 1 : 0);
  // Subtracting 399 makes the division round down for negative years too.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int mp = (when.month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + when.day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = int64_t(era) * 146097 + doe - 719468;
  int64_t seconds = days * 86400 + when.hour * 3600 + when.minute * 60 + when.second;
  // Only the low 32 bits are kept, so the count wraps in 2106.
  return uint32_t(seconds);
}

// The cylinder counts from 0 and the text from 1. Cylinder 0 starts a fresh window, closing one
// still open, and the call for the last cylinder closes it.
void FormatProgressWindow::update(int cylinder, int cylinders) {
  std::string text = base::strprintf("%d cylinders of %d formatted ", cylinder + 1, cylinders);
  screen_.volume_gauge(drive_, cylinder + 1, cylinders);
  if (cylinder == 0 || !open_) {
    if (open_) screen_.close_progress();
    screen_.open_progress("[ Formatting ]", text);
    open_ = true;
  } else {
    screen_.write_progress(2, 2, text);
  }
  if (cylinder + 1 >= cylinders) close();
}

// Can be called repeatedly: the flag lets only the first call after an opening reach the screen.
void FormatProgressWindow::close() {
  if (!open_) return;
  open_ = false;
  screen_.close_progress();
}

bool Formatter::dos_at_least(int major, int minor) const {
  // The major version is in the high byte and the minor in the low one, so 0x031E is 3.30 and
  // satisfies (3, 20).
  int have_major = version_ >> 8, have_minor = version_ & 0xFF;
  return have_major > major || (have_major == major && have_minor >= minor);
}

// Returns 0 for a usable diskette drive, else a kFormat code. The version is tested first because
// the device parameter calls came with DOS 3.2. The drive type is stored only on success.
int Formatter::drive_check(char drive, int* drive_type) {
  drive = char(std::toupper(static_cast<unsigned char>(drive)));
  if (!dos_at_least(3, 20)) return kFormatOldDos;
  // A network drive or a hard disk is never a diskette drive.
  if (!dos_.is_removable(drive)) return kFormatBadDrive;
  dos::DeviceParams params;
  if (dos_.get_device_params(drive, params) != dos::kOk) return kFormatBadDrive;
  int type = diskette_drive_type(params.device_type);
  if (type == 0) return kFormatBadDrive;
  if (drive_type) *drive_type = type;
  return 0;
}

// Returns 1 when the first sector can be read, 0 when it cannot, else a kFormat code. What the
// sector contains is not looked at.
int Formatter::probe(char drive) {
  drive = char(std::toupper(static_cast<unsigned char>(drive)));
  int check = drive_check(drive);
  if (check != 0) return check;
  dos::DeviceParams params;
  if (dos_.get_device_params(drive, params) != dos::kOk) return kFormatBadDrive;
  std::vector<uint8_t> sector;
  try {
    // One sector of the drive's current parameters; never less than 512
    // bytes, whatever the parameters claim.
    sector.resize(std::max<size_t>(params.bytes_per_sector, 512));
  } catch (const std::bad_alloc&) {
    return kFormatNoMemory;
  }
  int rc = dos_.read_sectors(drive, 0, 1, sector.data());
  dos_.disk_reset();
  return rc == dos::kOk ? 1 : 0;
}

// Returns kFormatted or kFormattedWithFlaws on success, else the code of the first failure. The
// two sector counts are set only on success.
int Formatter::FormatDisk(char drive, bool high_capacity, const FormatProgress& progress,
                          int& data_sectors, int& flawed_sectors) {
  drive = char(std::toupper(static_cast<unsigned char>(drive)));
  int type = 0;
  int check = drive_check(drive, &type);
  if (check != 0) return check;

  dos::DeviceParams saved;
  if (dos_.get_device_params(drive, saved) != dos::kOk) return kFormatBadDrive;
  dos_.disk_reset();
  const MediaFormat& format = *media_format(type, high_capacity);
  const uint32_t serial = seconds_since_1970(dos_.now());

  dos::DeviceParams params = saved;
  params.special = 5;  // use this BPB for the medium; all sectors the same size
  // Media type 1 selects the lower capacity, as for a 360K diskette in a 1.2M drive.
  params.media_type = high_capacity ? 0 : 1;
  params.cylinders = format.cylinders();
  params.bytes_per_sector = MediaFormat::kBytesPerSector;
  params.sectors_per_cluster = format.sectors_per_cluster;
  params.reserved_sectors = MediaFormat::kReservedSectors;
  params.fats = MediaFormat::kFats;
  params.root_entries = format.root_entries;
  params.total_sectors = format.total_sectors;
  params.media = format.media;
  params.sectors_per_fat = format.sectors_per_fat;
  params.sectors_per_track = format.sectors_per_track;
  params.heads = MediaFormat::kHeads;
  params.hidden_sectors = 0;
  params.large_sectors = 0;
  // The saved layout belongs to the drive's former format; the new one numbers its sectors from 1.
  params.track_layout.clear();
  for (uint16_t n = 1; n <= format.sectors_per_track; ++n)
    params.track_layout.push_back({n, MediaFormat::kBytesPerSector});

  // Whatever happens from here on, the drive gets its own parameters back,
  // and a blank diskette is blank again for the next look at it.
  struct Restore {
    dos::Dos& dos;
    char drive;
    dos::DeviceParams saved;
    bool access_flag = false;
    ~Restore() {
      // 5 tied the drive to the BPB of this format; 4 makes the saved BPB its default again.
      saved.special = 4;
      (void)dos.set_device_params(drive, saved);  // nobody is left to report to
      if (access_flag) (void)dos.set_access_flag(drive, false);
    }
  } restore{dos_, drive, saved};

  if (dos_.set_device_params(drive, params) != dos::kOk) return kFormatBadDrive;

  std::vector<uint8_t> fat, root;
  std::array<uint8_t, 512> boot;
  try {
    fat.assign(size_t(format.sectors_per_fat) * MediaFormat::kBytesPerSector, 0);
    root.resize(size_t(format.root_sectors()) * MediaFormat::kBytesPerSector);
  } catch (const std::bad_alloc&) {
    return kFormatNoMemory;
  }
  // Entries 0 and 1 belong to no cluster: the first carries the media byte, the second is all
  // ones. The zeros after them mark free clusters.
  fat[0] = format.media;
  fat[1] = 0xFF;
  fat[2] = 0xFF;
  for (size_t i = 0; i < root.size(); i += 32) {
    // A directory entry takes 32 bytes, and a zero first byte tells DOS that it and those after it
    // were never used.
    root[i] = 0;
    std::fill_n(root.begin() + long(i) + 1, 31, uint8_t(0xE5));
  }
  boot = build_boot_sector(format, serial);

  // DOS 4 and later refuse absolute writes to an unformatted diskette until
  // the access flag is set.
  if (dos_at_least(4, 0)) {
    (void)dos_.set_access_flag(drive, true);  // a refused flag shows in the writes that follow
    restore.access_flag = true;
  }

  const int cylinders = format.cylinders();
  const uint32_t first_data = format.first_data_sector();
  // Data clusters are numbered from 2, so 354 of them would end at number 355.
  const uint32_t last_cluster = format.data_sectors() / format.sectors_per_cluster + 1;
  // Rounded up because a track may end in mid-cluster: 9 sectors at 2 per cluster touch 5
  // clusters.
  const uint32_t clusters_per_track =
      (format.sectors_per_track + format.sectors_per_cluster - 1) / format.sectors_per_cluster;
  int bad_clusters = 0;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    if (progress) progress(cylinder, cylinders);
    for (uint16_t head = 0; head < MediaFormat::kHeads; ++head) {
      int rc = dos_.format_track(drive, head, uint16_t(cylinder));
      if (rc == dos::kOk) continue;
      if (rc == dos::kWriteProtect) return kFormatWriteProtected;
      if (rc == dos::kNotReady) return kFormatNotReady;
      if (rc == dos::kUnknownMedia) return kFormatWrongCapacity;
      // Sectors are numbered through head 0 and then head 1 of a cylinder before the next cylinder
      // begins. Errors not returned above are taken as a flaw in this track.
      uint32_t first = (head + uint32_t(cylinder) * MediaFormat::kHeads) * format.sectors_per_track;
      if (first < first_data) return kFormatUnusable;  // a flaw in the system area
      uint32_t cluster = (first - first_data) / format.sectors_per_cluster + 2;
      for (uint32_t i = 0; i < clusters_per_track && cluster + i <= last_cluster; ++i) {
        // Adjacent flawed tracks can share a cluster, which must be counted once. With 9-sector
        // tracks and 2-sector clusters, a track starting at data sector 6 covers clusters 5 to 9,
        // and the next, from data sector 15, starts in cluster 9 again.
        if (fat12_get(fat, cluster + i) != 0) continue;
        fat12_set(fat, cluster + i, kBadCluster);
        ++bad_clusters;
      }
    }
  }

  int rc = dos_.write_sectors(drive, 0, 1, boot.data());
  if (rc != dos::kOk) return write_result(rc);
  for (int copy = 0; copy < MediaFormat::kFats; ++copy) {
    // Both the position and the length come from the format; each copy gets the same table, flaws
    // included.
    rc = dos_.write_sectors(drive, MediaFormat::kReservedSectors + copy * format.sectors_per_fat,
                            format.sectors_per_fat, fat.data());
    if (rc != dos::kOk) return write_result(rc);
  }
  rc = dos_.write_sectors(
      drive, MediaFormat::kReservedSectors + MediaFormat::kFats * format.sectors_per_fat,
      format.root_sectors(), root.data());
  if (rc != dos::kOk) return write_result(rc);

  data_sectors = format.data_sectors();
  // Flaws are counted in whole clusters, so one bad 9-sector track on a 360K diskette gives 5
  // clusters, or 10 sectors.
  flawed_sectors = format.sectors_per_cluster * bad_clusters;
  if (dos_at_least(4, 0)) {
    dos::MediaId id;
    id.serial = serial;
    (void)dos_.set_media_id(drive, id);  // the boot sector already carries the serial
  }
  return bad_clusters > 0 ? kFormattedWithFlaws : kFormatted;
}

// Returns 0 when labelling can go on, kPromptAgain when another try at the diskette is needed, and
// base::kStopped when the run cannot continue. On a DOS too old to format, the user vouches for
// the diskette: Esc asks again, any other key returned gives base::kDone.
int Formatter::format_check(FormatScreen& screen, base::Reporter& reporter, char drive,
                            char diskcap, bool& format_now) {
  if (!dos_at_least(3, 20)) {
    int key =
        screen.box_key_wait({"DOS version 3.2 is required for automatic disk formatting/checking.",
                             "Please verify that the disk in the drive is formatted before",
                             "continuing.  If it is not, you may press F3 now to access DOS and",
                             "format the disk, otherwise, press <ENTER>."},
                            "\r");
    return key == 27 ? kPromptAgain : base::kDone;
  }
  if (drive_check(drive) != 0) return 0;  // not a diskette drive: label without formatting
  const bool high_capacity = diskcap == '1' || diskcap == '3';

  if (!format_now) {
    int probed = probe(drive);
    // A readable diskette is left as it is. Other results, except the lack of memory below, lead
    // to formatting.
    if (probed == 1) return 0;
    if (probed == kFormatNoMemory) {
      // No sector buffer: the same end as a format short of memory.
      reporter.report("Insufficient memory to check disk");
      return base::kStopped;
    }
  }

  // The request is used up before the attempt, so after a failure the next diskette is probed
  // first unless the caller sets it again.
  format_now = false;
  int data_sectors = 0, flawed_sectors = 0;
  int result;
  {
    // The window lives in its own block because the callback refers to it, and it is gone before a
    // message below is shown.
    FormatProgressWindow window(screen, drive);
    result = FormatDisk(
        drive, high_capacity,
        [&window](int cylinder, int cylinders) { window.update(cylinder, cylinders); },
        data_sectors, flawed_sectors);
    // A format that fails early never reaches the last cylinder, so the window may still be open
    // here.
    window.close();
  }
  if (result != kFormatted && result != kFormattedWithFlaws) screen.clear_gauge(drive);
  // A diskette the run cannot use is a notice: another one is asked for.
  switch (result) {
    case kFormatted:
      return 0;
    case kFormattedWithFlaws:
      reporter.inform(base::strprintf("%d sectors total, %d flawed", data_sectors, flawed_sectors));
      return 0;
    case kFormatUnusable:
      reporter.inform("Diskette is unusable.");
      return kPromptAgain;
    case kFormatWriteProtected:
      reporter.inform("Diskette was write-protected.");
      return kPromptAgain;
    case kFormatWrongCapacity: {
      int type = 0;
      (void)drive_check(drive, &type);
      // The type is looked up again only to name the capacity that was tried.
      const MediaFormat* format = media_format(type, high_capacity);
      reporter.inform(base::strprintf(
          "The diskette in drive %c: cannot be formatted as %s; it keeps its own capacity.",
          char(std::toupper(static_cast<unsigned char>(drive))), format ? format->name : "?"));
      return kPromptAgain;
    }
    case kFormatNotReady:
      screen.box_key_wait({"Drive is not ready.  Verify that a disk is in",
                           "the drive and that the door is shut.  Press",
                           "<ENTER> to retry the access or <ESC> to abort."},
                          "\r");
      return kPromptAgain;
    // The remaining codes, such as a refused drive or too little memory, would not change with
    // another diskette, so the run stops.
    default:
      reporter.report(base::strprintf("Unexpected error %d from FormatDisk", result));
      return base::kStopped;
  }
}

}  // namespace volumes
