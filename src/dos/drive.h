// The back end behind one drive letter, as Dos drives it: fixed drives on
// host folders, diskette drives on the FAT12 code, doubles in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_types.h"
#include "dos/errors.h"
#include "dos/store_request.h"

namespace dos {

class RemovableDrive;

// One back end behind a drive letter. Paths handed to a Drive are absolute
// and drive-relative ("\DIR\NAME.EXT"), already normalised by Dos, upper case.
class Drive {
 public:
  virtual ~Drive() = default;
  virtual bool removable() const = 0;  // IOCTL 4408h

  // File handles local to the drive; Dos maps them to DOS handles.
  [[nodiscard]] virtual int create(const std::string& path, uint8_t attrib, bool must_be_new,
                                   int& file) = 0;
  [[nodiscard]] virtual int open(const std::string& path, OpenMode mode, int& file) = 0;
  [[nodiscard]] virtual int read(int file, void* buf, uint32_t count, uint32_t& got) = 0;
  [[nodiscard]] virtual int write(int file, const void* buf, uint32_t count, uint32_t& written) = 0;
  [[nodiscard]] virtual int seek(int file, int32_t offset, Whence whence, uint32_t& pos) = 0;
  [[nodiscard]] virtual int truncate(int file) = 0;  // cut the file at its current position
  [[nodiscard]] virtual int close(int file) = 0;
  [[nodiscard]] virtual int get_file_time(int file, uint16_t& date, uint16_t& time) = 0;
  [[nodiscard]] virtual int set_file_time(int file, uint16_t date, uint16_t time) = 0;
  // The host stamp of the open file itself, not of whatever its path names
  // now; 1 (invalid function) on drives that have none.
  [[nodiscard]] virtual int file_stamp(int file, HostStamp& out) {
    (void)file;
    (void)out;
    return kInvalidFunction;
  }
  // Watch no host folders from now on (see Dos::stop_watching).
  virtual void stop_watching() {}
  // The host path the open file was opened by ("" when the drive has none).
  virtual std::string file_host_path(int file) {
    (void)file;
    return {};
  }

  [[nodiscard]] virtual int remove(const std::string& path) = 0;
  [[nodiscard]] virtual int rename(const std::string& from, const std::string& to) = 0;
  // Renames a file over an existing file of the same directory in one step,
  // so that one of the two always holds the name. Drives that cannot do it
  // answer 1 (invalid function) and change nothing.
  [[nodiscard]] virtual int replace(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return kInvalidFunction;
  }
  [[nodiscard]] virtual int get_attrib(const std::string& path, uint8_t& attrib) = 0;
  [[nodiscard]] virtual int set_attrib(const std::string& path, uint8_t attrib) = 0;
  [[nodiscard]] virtual int make_dir(const std::string& path) = 0;
  [[nodiscard]] virtual int remove_dir(const std::string& path) = 0;
  // True when the directory holds anything at all on the medium behind the
  // drive, also entries the drive does not show (a host file whose name is
  // no DOS name). Drives that show everything answer false: what their
  // find shows is all there is.
  virtual bool holds_hidden_entries(const std::string& path) {
    (void)path;
    return false;
  }
  virtual bool is_dir(const std::string& path) = 0;
  // Fills `out` with the entry at or after out.search.next that matches the
  // search; advances out.search.next past it. 18 when none is left.
  [[nodiscard]] virtual int find(FindData& out) = 0;
  [[nodiscard]] virtual int free_space(DiskFree& out) = 0;
  // The true figures; a drive whose DOS figures are true gives those.
  [[nodiscard]] virtual int disk_space(DiskSpace& out) {
    DiskFree df;
    if (int rc = free_space(df)) return rc;
    out.cluster_bytes = df.cluster_bytes() ? df.cluster_bytes() : 1;
    out.total_bytes = uint64_t(out.cluster_bytes) * df.total_clusters;
    out.free_bytes = uint64_t(out.cluster_bytes) * df.free_clusters;
    return 0;
  }
  virtual void flush() {}  // verify flag: force written data to the medium
  // What open files keep in memory (FAT, directory entries) written onto
  // the medium, without waiting for the medium to keep it durably.
  virtual void write_out() {}
  // How far a file may grow between two write_outs a caller chooses to
  // make: 0 whenever it likes. A real diskette drive pays a seek to track 0
  // and back for each.
  virtual uint32_t write_out_interval() const { return 0; }
  virtual void reset() {}  // DOS disk reset: drop cached FAT and directory data
  // The generic IOCTL and absolute sectors of the drive; none (nullptr) on
  // fixed drives and on removable ones that cannot be formatted.
  virtual RemovableDrive* as_removable() { return nullptr; }

  // Fixed drives: the host folder behind the drive root, and the host path of
  // an existing drive-relative path ("" when there is none). Used to start
  // commands in the current directory and to find the program directory.
  virtual std::string host_root() const { return {}; }
  virtual std::string host_path(const std::string& path) {
    (void)path;
    return {};
  }
  // host_path, with the device and inode of what it names when the lookup
  // tells them (true), so that no second look at the entry is needed.
  virtual bool host_identity(const std::string& path, std::string& host, uint64_t& dev,
                             uint64_t& ino) {
    host = host_path(path);
    dev = ino = 0;
    return false;
  }

  // Host names (fixed drives; src/dos/host_names.h says how they show). The
  // host name of every component of an existing path, in order; 1 (invalid
  // function) on drives whose names are the DOS names.
  [[nodiscard]] virtual int host_names(const std::string& path, std::vector<std::string>& names) {
    (void)path;
    names.clear();
    return kInvalidFunction;
  }
  // create and make_dir under a host name that shows as the path's last
  // component; any other host name is not used (the DOS name is).
  [[nodiscard]] virtual int create_named(const std::string& path, const std::string& host,
                                         uint8_t attrib, bool must_be_new, int& file) {
    (void)host;
    return create(path, attrib, must_be_new, file);
  }
  [[nodiscard]] virtual int make_dir_named(const std::string& path, const std::string& host) {
    (void)host;
    return make_dir(path);
  }
  // Entries of a directory that no DOS name can show (names that are not
  // valid UTF-8 or hold control characters).
  virtual uint32_t unshown_names(const std::string& dir) {
    (void)dir;
    return 0;
  }
  // Symbolic links of a directory: never shown (fixed drives).
  virtual uint32_t links_left_out(const std::string& dir) {
    (void)dir;
    return 0;
  }

  // Whole files written behind the program's back (fixed drives): whether
  // the drive takes one of `size` bytes now, the store itself (0 once it is
  // under way, the caller's path kept for the failure), and the failures of
  // stores since the last call (with `wait`, once every store has ended).
  virtual bool writes_behind(uint64_t size) {
    (void)size;
    return false;
  }
  [[nodiscard]] virtual int store_behind(const std::string& path, const std::string& caller,
                                         StoreRequest req) {
    (void)path;
    (void)caller;
    (void)req;
    return kInvalidFunction;
  }
  virtual void store_failures(bool wait, std::vector<StoreFailure>& out) {
    (void)wait;
    (void)out;
  }
};

// A drive with removable media that formatting can drive: the generic IOCTL
// (440Dh) and the absolute sector services (25h, 26h).
class RemovableDrive : public Drive {
 public:
  bool removable() const override { return true; }
  RemovableDrive* as_removable() final { return this; }

  [[nodiscard]] virtual int get_device_params(DeviceParams& out) = 0;
  [[nodiscard]] virtual int set_device_params(const DeviceParams& in) = 0;
  [[nodiscard]] virtual int format_track(uint16_t head, uint16_t cylinder) = 0;
  [[nodiscard]] virtual int get_media_id(MediaId& out) = 0;
  [[nodiscard]] virtual int set_media_id(const MediaId& in) = 0;
  [[nodiscard]] virtual int read_sectors(uint32_t first, uint16_t count, void* buf) = 0;
  [[nodiscard]] virtual int write_sectors(uint32_t first, uint16_t count, const void* buf) = 0;
  // Access flag (IOCTL 47h): when set, an unformatted diskette may be read
  // and written with absolute sectors (formatting sets it first).
  [[nodiscard]] virtual int set_access_flag(bool allowed) = 0;
  // The format of the diskette in the drive when the drive cannot read it
  // ("720K" in a 360K drive); "" for one it can, a blank or none.
  virtual std::string unreadable_format() { return {}; }
};

// Hooks a Drive uses to raise critical errors through Dos.
class CriticalRaiser {
 public:
  virtual ~CriticalRaiser() = default;
  virtual CriticalAnswer raise(const CriticalError& err) = 0;
};

}  // namespace dos
