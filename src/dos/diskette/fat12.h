// FAT12 on 512-byte sectors: diskette geometries, the boot sector and BIOS
// parameter block, 12-bit FATs, directories and file data. The code works on
// an abstract sector device, so the same volume logic serves image files,
// block devices and images held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos::fat12 {

constexpr uint32_t kSectorSize = 512;

// Standard diskette formats.
struct Geometry {
  const char* name;  // "360K", "720K", "1.2M", "1.44M", "2.88M"
  uint16_t total_sectors;
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint8_t media;
  uint16_t sectors_per_fat;
  uint16_t sectors_per_track;
  uint16_t heads;
  uint32_t bytes() const { return uint32_t(total_sectors) * kSectorSize; }
  uint16_t cylinders() const { return uint16_t(total_sectors / (sectors_per_track * heads)); }
  uint32_t first_data_sector() const {
    return 1u + 2u * sectors_per_fat + root_entries * 32u / kSectorSize;
  }
};
const Geometry* geometry_by_name(std::string_view name);
const Geometry* geometry_by_size(uint64_t bytes);
const Geometry* geometry_by_sectors(uint32_t total_sectors, uint16_t sectors_per_track);

// Diskette drive types, as the drive table names them.
struct DriveType {
  const char* name;     // "1.44M"
  uint8_t device_type;  // IOCTL device type byte
  uint16_t cylinders;
  const char* high;                       // its high-capacity format
  const char* low;                        // its low-capacity format
  bool accepts(const Geometry& g) const;  // can the drive read this format?
};
const DriveType* drive_type_by_name(std::string_view name);

// The BIOS parameter block at offset 11 of the boot sector.
struct Bpb {
  uint16_t bytes_per_sector = 512;
  uint8_t sectors_per_cluster = 1;
  uint16_t reserved_sectors = 1;
  uint8_t fats = 2;
  uint16_t root_entries = 224;
  uint16_t total_sectors16 = 2880;
  uint8_t media = 0xF0;
  uint16_t sectors_per_fat = 9;
  uint16_t sectors_per_track = 18;
  uint16_t heads = 2;
  uint32_t hidden_sectors = 0;
  uint32_t total_sectors32 = 0;
  static Bpb decode(const uint8_t* boot);
  void encode(uint8_t* boot) const;
  static Bpb of(const Geometry& g);
  uint32_t total_sectors() const { return total_sectors16 ? total_sectors16 : total_sectors32; }
};

// Where the parts of a volume lie, worked out from a checked BPB.
struct Layout {
  Bpb bpb;
  uint32_t total_sectors = 0;
  uint32_t fat_start = 0;
  uint32_t root_start = 0;
  uint32_t root_sectors = 0;
  uint32_t data_start = 0;
  uint32_t clusters = 0;  // data clusters, numbered 2 .. clusters + 1
  uint32_t cluster_bytes = 0;
  uint32_t cluster_sector(uint32_t cluster) const {
    return data_start + (cluster - 2) * bpb.sectors_per_cluster;
  }
};

// Checks the boot sector of a medium of `media_sectors` sectors. 0 and the
// layout, or 26 (unknown media) when it does not describe a FAT12 volume that
// fits on the medium.
[[nodiscard]] int check_boot_sector(const uint8_t* boot, uint32_t media_sectors, Layout& out);

// The boot sector this layer writes when it formats a diskette.
std::array<uint8_t, kSectorSize> make_boot_sector(const Geometry& g, uint32_t serial);
// Sectors 0 .. first data sector - 1 of a freshly formatted diskette: boot
// sector, both FATs, empty root directory.
std::vector<uint8_t> make_system_area(const Geometry& g, uint32_t serial);

// Media ID fields of the extended boot record (offsets 38..61).
bool has_extended_boot(const uint8_t* boot);

// 8.3 names in their 11-byte directory form.
using Name11 = std::array<uint8_t, 11>;
// "NAME.EXT" -> "NAME    EXT"; false when not a valid 8.3 name.
bool to_name11(std::string_view name, Name11& out);
std::string name11_to_string(const Name11& n);

// Sector access the volume code runs on. Both return 0 or a DOS error code.
class Sectors {
 public:
  virtual ~Sectors() = default;
  [[nodiscard]] virtual int read(uint32_t first, uint32_t count, uint8_t* buf) = 0;
  [[nodiscard]] virtual int write(uint32_t first, uint32_t count, const uint8_t* buf) = 0;
  // Whether a transfer could take place now, without moving any bytes: the
  // errors it would meet on the medium (not ready, write protect, a bad
  // track), 0 when none.
  [[nodiscard]] virtual int check(uint32_t first, uint32_t count, bool writing) {
    (void)first, (void)count, (void)writing;
    return 0;
  }
};

// One 32-byte directory entry, kept as its bytes so that fields this code
// does not use survive a rewrite.
struct DirEntry {
  std::array<uint8_t, 32> raw{};
  Name11 name() const;
  void set_name(const Name11& n);
  uint8_t attrib() const { return raw[11]; }
  void set_attrib(uint8_t a) { raw[11] = a; }
  uint16_t time() const;
  uint16_t date() const;
  void set_stamp(uint16_t date, uint16_t time);
  uint16_t cluster() const;
  void set_cluster(uint16_t c);
  uint32_t size() const;
  void set_size(uint32_t s);
  bool is_end() const { return raw[0] == 0x00; }
  bool is_free() const { return raw[0] == 0x00 || raw[0] == 0xE5; }
  bool is_long_name() const { return (raw[11] & 0x3F) == 0x0F; }
};

// The name an entry is known by, upper case; false for entries that are not
// visible as files (deleted, long-name parts, labels, "." and "..", and names
// that are no valid 8.3 name, which a damaged directory may hold).
bool visible_name(const DirEntry& e, Name11& out);

// A file's place and allocation, shared by every handle open on it.
struct Node {
  uint16_t dir = 0;    // first cluster of the directory holding the entry, 0 = root
  uint32_t index = 0;  // entry index in that directory
  uint16_t first = 0;  // first cluster, 0 = empty file
  uint32_t size = 0;
  uint8_t attrib = 0;
  uint16_t date = 0, time = 0;
};

// What a path names.
struct Found {
  bool root = false;  // the root directory itself
  uint16_t dir = 0;   // directory holding the entry
  uint32_t index = 0;
  DirEntry entry;
  bool is_dir() const { return root || (entry.attrib() & 0x10); }
  uint16_t dir_cluster() const { return root ? 0 : entry.cluster(); }  // for directories
};

// A mounted FAT12 volume: the FAT is cached, everything else is read
// through. Every call returns 0 or a DOS error code; 13 (invalid data) is a
// damaged structure (a cluster number out of range, a chain that loops or
// ends early).
class Volume {
 public:
  Volume(Sectors& io, const Layout& layout) : io_(io), l_(layout) {}
  [[nodiscard]] int load_fat();
  const Layout& layout() const { return l_; }

  // FAT
  uint16_t fat_get(uint32_t cluster) const;
  // The cached FAT, as its sectors hold it once written out.
  const std::vector<uint8_t>& fat_bytes() const { return fat_; }
  void fat_set(uint32_t cluster, uint16_t value);
  [[nodiscard]] int flush_fat();
  uint32_t free_clusters() const;
  [[nodiscard]] int chain(uint16_t first, std::vector<uint16_t>& out) const;
  [[nodiscard]] int free_chain(uint16_t first);

  // Names. Paths are absolute, "\DIR\NAME.EXT".
  [[nodiscard]] int lookup(const std::string& path, Found& out);
  // Parent directory cluster and the last name of a path: 0, 3.
  [[nodiscard]] int parent_of(const std::string& path, uint16_t& dir, Name11& name);
  [[nodiscard]] int find_in(uint16_t dir, const Name11& name, Found& out);  // 0 or 2
  [[nodiscard]] int read_entry(uint16_t dir, uint32_t index, DirEntry& e, bool& past_end);
  [[nodiscard]] int write_entry(uint16_t dir, uint32_t index, const DirEntry& e);
  // A free slot in a directory, growing a subdirectory by a cluster when it
  // is full: 0, or 5 (root full, or no room).
  [[nodiscard]] int free_slot(uint16_t dir, uint32_t& index);
  [[nodiscard]] int make_dir(uint16_t parent, const Name11& name, uint16_t date, uint16_t time);
  // True when the directory holds nothing but "." and "..".
  [[nodiscard]] int dir_empty(uint16_t dir, bool& empty);

  // File data.
  [[nodiscard]] int read(const Node& n, uint32_t pos, uint8_t* buf, uint32_t count, uint32_t& got);
  [[nodiscard]] int write(Node& n, uint32_t pos, const uint8_t* buf, uint32_t count,
                          uint32_t& written);
  [[nodiscard]] int resize(Node& n, uint32_t size);  // shorter frees clusters, longer adds zeros
  [[nodiscard]] int store(const Node& n);  // writes size, cluster, stamp, attributes to the entry

  // Writing an open file keeps its FAT changes and its directory entry in
  // memory until the file is closed: write_data writes only the data,
  // defer_store remembers the node, and reading the entry shows its state.
  // check_deferred meets the errors the deferred writes would meet now, as
  // writing them after every write did.
  [[nodiscard]] int write_data(Node& n, uint32_t pos, const uint8_t* buf, uint32_t count,
                               uint32_t& written);
  void defer_store(const std::shared_ptr<Node>& n);
  [[nodiscard]] int check_deferred(const Node& n);
  // Writes the FAT and every deferred entry.
  [[nodiscard]] int flush_deferred();
  bool has_deferred() const;
  // The cached FAT, to put back when an operation fails half way.
  struct FatCopy {
    std::vector<uint8_t> fat, dirty;
  };
  FatCopy fat_copy() const { return {fat_, dirty_}; }
  // Puts a copy back; with rewrite_all every FAT sector is written again at
  // the next flush, as a failed operation may have written some of them.
  void restore_fat(FatCopy copy, bool rewrite_all);

 private:
  // Follows the first `count` components of a path; 13 on a directory loop.
  [[nodiscard]] int walk_down(const std::vector<std::string>& comps, size_t count, Found& out);
  [[nodiscard]] int dir_sector(uint16_t dir, uint32_t index, uint32_t& sector, bool& past_end);
  [[nodiscard]] int allocate(uint16_t after, uint16_t& got);
  [[nodiscard]] int zero_cluster(uint16_t cluster);
  [[nodiscard]] int grow(Node& n, std::vector<uint16_t>& ch, uint32_t want_clusters);
  bool valid_cluster(uint32_t c) const { return c >= 2 && c < l_.clusters + 2; }
  // The chain of a file from its first cluster, as chain() gives it (clusters
  // up to the damage with its error), reused while the FAT is unchanged.
  const std::vector<uint16_t>& file_chain(uint16_t first, int& rc);
  void remember_chain(uint16_t first, std::vector<uint16_t> clusters);

  Sectors& io_;
  Layout l_;
  std::vector<uint8_t> fat_;
  std::vector<uint8_t> dirty_;  // per FAT sector
  uint32_t hint_ = 2;
  // Counts changes of the cached FAT: every fat_set, load and restore.
  uint64_t fat_generation_ = 0;
  // The chain of the file read or written last, at fat_generation_ `generation`.
  struct LastChain {
    uint16_t first = 0;
    uint64_t generation = ~uint64_t(0);
    int rc = 0;
    std::vector<uint16_t> clusters;
  } last_chain_;
  std::map<std::pair<uint16_t, uint32_t>, std::shared_ptr<Node>> deferred_;  // by dir, index
};

}  // namespace dos::fat12
