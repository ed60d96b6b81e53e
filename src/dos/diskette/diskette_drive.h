// A diskette drive: dos::Drive on the FAT12 code, over whatever Medium is in
// the slot. File services behave as on fixed drives; media errors (not
// ready, write protect, bad sectors, an unreadable or unformatted diskette,
// a diskette changed under open files) go through the critical-error hook.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "dos/diskette/fat12.h"
#include "dos/diskette/media.h"
#include "dos/dos.h"

namespace dos::diskette {

// DOS error 34: the diskette was changed while files on it were open
// (critical error code 15, "Disk change").
constexpr int kInvalidDiskChange = 34;

class DisketteDrive : public RemovableDrive {
 public:
  // `drive_type` as in the drive table ("1.44M" ...); `clock` gives the time
  // for directory stamps.
  DisketteDrive(char letter, std::unique_ptr<Medium> medium, const std::string& drive_type,
                CriticalRaiser& raiser, std::function<DateTime()> clock);
  ~DisketteDrive() override;

  int create(const std::string& path, uint8_t attrib, bool must_be_new, int& file) override;
  int open(const std::string& path, OpenMode mode, int& file) override;
  int read(int file, void* buf, uint32_t count, uint32_t& got) override;
  int write(int file, const void* buf, uint32_t count, uint32_t& written) override;
  int seek(int file, int32_t offset, Whence whence, uint32_t& pos) override;
  int truncate(int file) override;
  int close(int file) override;
  int get_file_time(int file, uint16_t& date, uint16_t& time) override;
  int set_file_time(int file, uint16_t date, uint16_t time) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int get_attrib(const std::string& path, uint8_t& attrib) override;
  int set_attrib(const std::string& path, uint8_t attrib) override;
  int make_dir(const std::string& path) override;
  int remove_dir(const std::string& path) override;
  bool is_dir(const std::string& path) override;
  int find(FindData& out) override;
  int free_space(DiskFree& out) override;
  // Writes what open files keep in memory (FAT, directory entries), then
  // syncs the medium.
  void flush() override;
  // The same without the sync.
  void write_out() override;
  // Real drives: a quarter of a 1.44M diskette between directory updates.
  static constexpr uint32_t kRealDriveWriteOut = 720 * 1024;
  uint32_t write_out_interval() const override {
    return medium_->real_drive() ? kRealDriveWriteOut : 0;
  }

  // Generic IOCTL and absolute sectors. These answer with the DOS error code
  // and never raise a critical error, as interrupts 25h/26h and the
  // formatting IOCTLs do: 21 not ready, 19 write protect, 27 sector outside
  // the diskette, 29/30 a bad track, 31 an unformatted diskette (never read;
  // written only with the access flag set), 26 no extended boot record
  // (media ID) or a capacity the medium cannot take (format track), 1 bad
  // parameters.
  int get_device_params(DeviceParams& out) override;
  int set_device_params(const DeviceParams& in) override;
  int format_track(uint16_t head, uint16_t cylinder) override;
  int get_media_id(MediaId& out) override;
  int set_media_id(const MediaId& in) override;
  int set_access_flag(bool allowed) override;
  std::string unreadable_format() override;
  int read_sectors(uint32_t first, uint16_t count, void* buf) override;
  int write_sectors(uint32_t first, uint16_t count, const void* buf) override;
  void reset() override { drop(); }

  Medium& medium() { return *medium_; }

  // Every transfer between the drive and its medium, as it happens: for
  // the bench's model of a real drive's timing. Unset in the program.
  using Trace = std::function<void(bool writing, uint32_t first, uint32_t count)>;
  void set_trace(Trace t) { trace_ = std::move(t); }

 private:
  // The last single sectors read or written (directory sectors, the part
  // of a cluster a write extends), so that an entry or a cluster rewritten
  // is not read again first: on a real drive each such read costs a turn
  // of the disk. Kept only while files are open on the diskette.
  class SectorCache {
   public:
    static constexpr size_t kSectors = 64;
    static constexpr uint32_t kLargest = 2;  // transfers of more sectors are not kept
    bool get(uint32_t first, uint32_t count, uint8_t* buf) const;
    void put(uint32_t first, uint32_t count, const uint8_t* buf);
    void forget(uint32_t first, uint32_t count);
    void clear() {
      sectors_.clear();
      order_.clear();
    }

   private:
    std::map<uint32_t, std::array<uint8_t, fat12::kSectorSize>> sectors_;
    std::deque<uint32_t> order_;  // oldest first
  };
  struct Io : fat12::Sectors {
    DisketteDrive* d = nullptr;
    SectorCache cache;
    int read(uint32_t first, uint32_t count, uint8_t* buf) override;
    int write(uint32_t first, uint32_t count, const uint8_t* buf) override;
    int check(uint32_t first, uint32_t count, bool writing) override {
      return d->transfer(writing, first, count, nullptr);
    }
  };
  struct Handle {
    std::shared_ptr<fat12::Node> node;
    std::string id;  // the diskette it was opened on
    uint32_t pos = 0;
    OpenMode mode = OpenMode::Read;
    bool time_set = false;
    bool deferred = false;  // written since opened: its entry and the FAT wait for the close
  };

  int begin(bool writing, const std::string* want = nullptr);
  void end();
  int critical(int rc, bool writing);
  // buf null: only checks that the transfer could take place.
  int transfer(bool writing, uint32_t first, uint32_t count, uint8_t* buf);
  int raw(bool writing, uint32_t first, uint32_t count, uint8_t* buf);
  int mount();
  bool medium_differs();
  int look();
  void drop();
  bool unformatted();
  const fat12::Geometry* media_geometry() const;
  void stamp_now(uint16_t& date, uint16_t& time) const;
  Handle* handle(int file);
  std::shared_ptr<fat12::Node> node_for(const fat12::Found& f);
  bool is_open(const fat12::Found& f);
  int erase(uint16_t dir, uint32_t index);
  int modify(const std::function<int()>& op);
  int write_deferred();

  char letter_;
  std::unique_ptr<Medium> medium_;
  const fat12::DriveType* type_;
  CriticalRaiser& raiser_;
  std::function<DateTime()> clock_;
  Io io_;
  std::unique_ptr<fat12::Volume> vol_;
  std::string vol_id_;  // diskette the cached volume belongs to
  uint64_t vol_stamp_ = 0;
  std::vector<uint8_t> vol_boot_;  // its boot sector, to tell twins apart
  // Volumes of diskettes taken out while they still had deferred writes,
  // by identity: taken up again when the diskette comes back.
  std::map<std::string, std::unique_ptr<fat12::Volume>> parked_;
  bool quiet_ = false;   // media errors are returned without the critical-error hook
  std::string cur_id_;   // diskette the running operation works on
  std::string seen_id_;  // last diskette seen, for the access flag
  std::map<int, Handle> files_;
  int next_file_ = 1;
  std::map<std::string, std::weak_ptr<fat12::Node>> nodes_;
  // IOCTL state.
  DeviceParams default_params_;
  const fat12::Geometry* format_geometry_ = nullptr;  // set by set_device_params for the medium
  bool access_flag_ = false;
  Trace trace_;
};

}  // namespace dos::diskette
