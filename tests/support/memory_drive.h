// An in-memory removable drive for tests. It behaves like a diskette drive:
// it can be empty (not ready), hold a write-protected diskette, or have bad
// sectors under its file data, and every such failure goes through the
// critical-error hook the way the diskette back end does it: raise, loop on
// Retry, return the critical code + 19 on Fail (Abort never comes back, Dos
// ends the program). The hook may change the drive's state (insert a
// diskette, remove the protection) before answering Retry.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {

class MemoryDrive final : public Drive {
 public:
  // `drive` is the drive number the critical errors name (0 = A:).
  explicit MemoryDrive(CriticalRaiser& raiser, uint8_t drive = 0);
  ~MemoryDrive() override;

  void set_empty(bool empty) { empty_ = empty; }
  void set_write_protected(bool on) { protected_ = on; }
  void set_bad_sectors(bool on) { bad_ = on; }  // file data reads/writes fail
  // Geometry of the free-space figures; free clusters are what the files
  // leave of `total_clusters` minus `reserved` clusters.
  void set_geometry(uint16_t sectors_per_cluster, uint16_t bytes_per_sector,
                    uint16_t total_clusters);
  void set_reserved_clusters(uint32_t reserved) { reserved_ = reserved; }
  // True figures beyond what the DOS service's fields hold (a modern disk);
  // disk_space reports them from then on.
  void set_true_space(uint64_t total_bytes, uint64_t free_bytes) {
    true_space_ = DiskSpace{};
    true_space_->total_bytes = total_bytes;
    true_space_->free_bytes = free_bytes;
    true_space_->cluster_bytes = 4096;
  }
  void set_label(const std::string& label) { label_ = label; }  // "" = none
  // Number of critical errors raised so far.
  int raised() const { return raised_; }
  // Contents of a file ("\DIR\NAME.EXT"), empty when missing.
  std::vector<uint8_t> contents(const std::string& path) const;

  bool removable() const override { return true; }
  int create(const std::string& path, uint8_t attrib, bool must_be_new, int& file) override;
  int open(const std::string& path, OpenMode mode, int& file) override;
  int read(int file, void* buf, uint32_t count, uint32_t& got) override;
  int write(int file, const void* buf, uint32_t count, uint32_t& written) override;
  int seek(int file, int32_t offset, Whence whence, uint32_t& pos) override;
  int truncate(int file) override;
  int close(int file) override;
  int get_file_time(int file, uint16_t& date, uint16_t& time) override;
  int set_file_time(int file, uint16_t date, uint16_t time) override;
  int file_stamp(int file, HostStamp& out) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int replace(const std::string& from, const std::string& to) override;
  int get_attrib(const std::string& path, uint8_t& attrib) override;
  int set_attrib(const std::string& path, uint8_t attrib) override;
  int make_dir(const std::string& path) override;
  int remove_dir(const std::string& path) override;
  bool is_dir(const std::string& path) override;
  int find(FindData& out) override;
  int free_space(DiskFree& out) override;
  int disk_space(DiskSpace& out) override;

 private:
  struct Node {
    bool dir = false;
    std::vector<uint8_t> data;
    uint8_t attrib = 0;
    uint16_t date = 0x21, time = 0;
    uint64_t changes = 0;  // writes, cuts, stamps and attribute changes
  };
  struct Open {
    std::shared_ptr<Node> node;
    uint32_t pos = 0;
    OpenMode mode = OpenMode::Read;
  };

  int media(bool writing, bool data = false);
  uint32_t used_clusters() const;
  uint32_t cluster_bytes() const { return uint32_t(spc_) * bps_; }
  std::shared_ptr<Node> node(const std::string& path) const;
  int parent_ok(const std::string& path) const;  // 0 or 3
  static std::string parent_of(const std::string& path);

  CriticalRaiser& raiser_;
  uint8_t drive_;
  bool empty_ = false, protected_ = false, bad_ = false;
  uint16_t spc_ = 1, bps_ = 512, total_ = 2847;
  uint32_t reserved_ = 0;
  std::optional<DiskSpace> true_space_;
  int raised_ = 0;
  std::string label_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by full path, root not stored
  std::map<int, Open> open_;
  int next_ = 1;
};

}  // namespace dos
