/*
 * Lays out, checks and edits FAT12 volumes, from building boot sectors to walking paths and moving
 * file data through io_. load_fat brings the FAT into memory, and cluster chains are then followed
 * and changed there; fat_set marks the touched sectors dirty and flush_fat writes them to each FAT
 * copy. File writes change a Node, whose directory entry reaches the disk through store, at once
 * or later by way of defer_store and flush_deferred. Until then read_entry lays the deferred
 * values over what the disk holds, so lookups see the current state.
 */
#include "dos/diskette/fat12.h"

#include <algorithm>
#include <cstring>

#include "base/le.h"
#include "dos/errors.h"

namespace dos::fat12 {
namespace {

// Name, total sectors, sectors per cluster, root entries, media byte, sectors per FAT, sectors per
// track, heads. Totals agree with the track layout: 1.44M has 80 cylinders * 2 heads * 18 sectors
// = 2880. The five totals differ, so a size alone picks one row.
constexpr Geometry kGeometries[] = {
    {"360K", 720, 2, 112, 0xFD, 2, 9, 2},    {"720K", 1440, 2, 112, 0xF9, 3, 9, 2},
    {"1.2M", 2400, 1, 224, 0xF9, 7, 15, 2},  {"1.44M", 2880, 1, 224, 0xF0, 9, 18, 2},
    {"2.88M", 5760, 2, 240, 0xF0, 9, 36, 2},
};

// The last two columns are the high and low formats that accepts() compares by name, so they must
// be spelled as in kGeometries.
constexpr DriveType kDriveTypes[] = {
    {"360K", 0, 40, "360K", "360K"},   {"1.2M", 1, 80, "1.2M", "360K"},
    {"720K", 2, 80, "720K", "720K"},   {"1.44M", 7, 80, "1.44M", "720K"},
    {"2.88M", 9, 80, "2.88M", "720K"},
};

constexpr uint16_t kEnd = 0xFFF;
constexpr int kFull = -1;  // allocate(): no free cluster left

// Characters DOS accepts in a file name besides letters and digits.
bool name_char(uint8_t c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte would pass without the
  // second test.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// Only ASCII letters change; bytes from 80h up depend on the code page and stay as they are.
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// Splits "BASE.EXT" and fills the 11 bytes.
bool fill_name11(std::string_view s, Name11& out) {
  // Padding with spaces comes first, since short names must compare equal byte for byte with
  // directory entries. "a.c" becomes "A", seven spaces, "C", two spaces.
  out.fill(' ');
  size_t dot = s.find('.');
  // The split is at the first dot. A second one, as in "A.B.C", lands in the extension and fails
  // name_char below. "." and ".." have an empty base and are refused too.
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  if (s.find(' ') != std::string_view::npos) return false;
  for (size_t i = 0; i < base.size(); ++i) out[i] = upper(uint8_t(base[i]));
  for (size_t i = 0; i < ext.size(); ++i) out[8 + i] = upper(uint8_t(ext[i]));
  for (uint8_t c : out)
    if (c != ' ' && !name_char(c)) return false;
  return true;
}

}  // namespace

const Geometry* geometry_by_name(std::string_view name) {
  for (const auto& g : kGeometries)
    if (name == g.name) return &g;
  return nullptr;
}

const Geometry* geometry_by_size(uint64_t bytes) {
  for (const auto& g : kGeometries)
    if (bytes == g.bytes()) return &g;
  return nullptr;
}

const Geometry* geometry_by_sectors(uint32_t total_sectors, uint16_t sectors_per_track) {
  for (const auto& g : kGeometries)
    if (total_sectors == g.total_sectors && sectors_per_track == g.sectors_per_track) return &g;
  return nullptr;
}

const DriveType* drive_type_by_name(std::string_view name) {
  for (const auto& d : kDriveTypes)
    if (name == d.name) return &d;
  return nullptr;
}

bool DriveType::accepts(const Geometry& g) const {
  std::string_view n = g.name;
  if (n == high || n == low) return true;
  // Besides its own two formats, a drive of device type 9 (2.88M) also takes the one between them,
  // 1.44M.
  return device_type == 9 && n == "1.44M";
}

// Offsets count from the start of the boot sector. encode() mirrors them, so a field changed in
// one must change in the other.
Bpb Bpb::decode(const uint8_t* b) {
  Bpb p;
  p.bytes_per_sector = base::get_u16(b + 11);
  p.sectors_per_cluster = b[13];
  p.reserved_sectors = base::get_u16(b + 14);
  p.fats = b[16];
  p.root_entries = base::get_u16(b + 17);
  p.total_sectors16 = base::get_u16(b + 19);
  p.media = b[21];
  p.sectors_per_fat = base::get_u16(b + 22);
  p.sectors_per_track = base::get_u16(b + 24);
  p.heads = base::get_u16(b + 26);
  p.hidden_sectors = base::get_u32(b + 28);
  p.total_sectors32 = base::get_u32(b + 32);
  return p;
}

// Touches only bytes 11 to 35, so the jump, the extended fields and the boot program around them
// survive.
void Bpb::encode(uint8_t* b) const {
  base::put_u16(b + 11, bytes_per_sector);
  b[13] = sectors_per_cluster;
  base::put_u16(b + 14, reserved_sectors);
  b[16] = fats;
  base::put_u16(b + 17, root_entries);
  base::put_u16(b + 19, total_sectors16);
  b[21] = media;
  base::put_u16(b + 22, sectors_per_fat);
  base::put_u16(b + 24, sectors_per_track);
  base::put_u16(b + 26, heads);
  base::put_u32(b + 28, hidden_sectors);
  base::put_u32(b + 32, total_sectors32);
}

// Sets only what differs between formats; sector size, reserved sectors, number of FATs, hidden
// sectors and the 32-bit total keep the defaults of Bpb.
Bpb Bpb::of(const Geometry& g) {
  Bpb p;
  p.sectors_per_cluster = g.sectors_per_cluster;
  p.root_entries = g.root_entries;
  p.total_sectors16 = g.total_sectors;
  p.media = g.media;
  p.sectors_per_fat = g.sectors_per_fat;
  p.sectors_per_track = g.sectors_per_track;
  p.heads = g.heads;
  return p;
}

// Accepts a boot sector only if the layout worked out from it is consistent and fits the medium;
// `out` is written only on success. For 1.44M: the FAT starts at sector 1, the root at 1 + 2 * 9 =
// 19, its 224 entries fill 14 sectors, data starts at 33, and 2880 - 33 leaves 2847 clusters.
int check_boot_sector(const uint8_t* boot, uint32_t media_sectors, Layout& out) {
  Bpb b = Bpb::decode(boot);
  uint8_t spc = b.sectors_per_cluster;
  // spc & (spc - 1) is zero only for powers of two (and zero, tested before): 2 & 1 = 0 passes, 3
  // & 2 = 2 fails.
  if (b.bytes_per_sector != kSectorSize || spc == 0 || (spc & (spc - 1)) != 0) return kUnknownMedia;
  if (b.reserved_sectors == 0 || b.fats == 0 || b.fats > 2 || b.root_entries == 0 ||
      b.sectors_per_fat == 0)
    return kUnknownMedia;
  if (b.media != 0xF0 && b.media < 0xF8) return kUnknownMedia;
  Layout l;
  l.bpb = b;
  l.total_sectors = b.total_sectors();
  l.fat_start = b.reserved_sectors;
  l.root_start = l.fat_start + uint32_t(b.fats) * b.sectors_per_fat;
  l.root_sectors = (uint32_t(b.root_entries) * 32 + kSectorSize - 1) / kSectorSize;
  l.data_start = l.root_start + l.root_sectors;
  // A volume may be smaller than its medium but not larger. The second test also keeps the
  // subtraction below from wrapping.
  if (l.total_sectors > media_sectors || l.total_sectors <= l.data_start) return kUnknownMedia;
  l.clusters = (l.total_sectors - l.data_start) / spc;
  l.cluster_bytes = uint32_t(spc) * kSectorSize;
  // FAT12 only, and the FAT must hold an entry for every cluster.
  if (l.clusters == 0 || l.clusters >= 4085) return kUnknownMedia;
  // Entries take 12 bits and the first two belong to no cluster. With 2847 clusters, 2849 * 3 / 2
  // + 1 = 4274 bytes are asked for, and nine sectors hold 4608.
  if ((l.clusters + 2) * 3 / 2 + 1 > uint32_t(b.sectors_per_fat) * kSectorSize)
    return kUnknownMedia;
  out = l;
  return kOk;
}

std::array<uint8_t, kSectorSize> make_boot_sector(const Geometry& g, uint32_t serial) {
  std::array<uint8_t, kSectorSize> s{};
  // A short jump over the parameter fields: 2 + 3Ch = 62, where the boot program starts.
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  std::memcpy(&s[3], "IBM 4.01", 8);
  Bpb::of(g).encode(s.data());
  // 29h announces the extended fields: serial number, label and file system type. The two texts
  // are padded with spaces to their full width and have no terminating zero.
  s[38] = 0x29;
  base::put_u32(&s[39], serial);
  std::memcpy(&s[43], "NO NAME    ", 11);
  std::memcpy(&s[54], "FAT12   ", 8);
  // Boot program at 62: prints the message below, waits for a key and
  // restarts the bootstrap (int 19h).
  static const uint8_t code[] = {
      0xFA,              // cli
      0x31, 0xC0,        // xor ax,ax
      0x8E, 0xD0,        // mov ss,ax
      0xBC, 0x00, 0x7C,  // mov sp,7C00h
      0x8E, 0xD8,        // mov ds,ax
      0xFB,              // sti
      0xBE, 0x60, 0x7C,  // mov si,7C60h
      0xAC,              // next: lodsb
      0x84, 0xC0,        // test al,al
      0x74, 0x09,        // jz wait
      0xB4, 0x0E,        // mov ah,0Eh
      0xBB, 0x07, 0x00,  // mov bx,7
      0xCD, 0x10,        // int 10h
      0xEB, 0xF2,        // jmp next
      0x31, 0xC0,        // wait: xor ax,ax
      0xCD, 0x16,        // int 16h
      0xCD, 0x19,        // int 19h
  };
  // The program loads the message address as 7C60h, the load address 7C00h plus 60h. Its length
  // must therefore stay at 34 bytes, as 62 + 34 = 60h.
  static_assert(62 + sizeof(code) == 0x60);
  std::memcpy(&s[62], code, sizeof(code));
  static const char msg[] =
      "\r\n         No system found to boot\r\nReplace diskette and press any key to try again.";
  std::memcpy(&s[0x60], msg, sizeof(msg));  // with its terminating zero
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Builds all sectors before the data area: boot sector, two FATs and root directory. The zeros
// left in place mean free clusters and an empty root.
std::vector<uint8_t> make_system_area(const Geometry& g, uint32_t serial) {
  std::vector<uint8_t> area(size_t(g.first_data_sector()) * kSectorSize, 0);
  auto boot = make_boot_sector(g, serial);
  std::copy(boot.begin(), boot.end(), area.begin());
  for (int k = 0; k < 2; ++k) {
    uint8_t* fat = &area[(1 + size_t(k) * g.sectors_per_fat) * kSectorSize];
    // The first three bytes hold the two reserved entries: F0 FF FF reads as FF0h (the media byte
    // with its high bits set) and FFFh.
    fat[0] = g.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return area;
}

bool has_extended_boot(const uint8_t* boot) { return boot[38] == 0x29; }

bool to_name11(std::string_view name, Name11& out) { return fill_name11(name, out); }

// Each part ends at its first space, and the dot appears only when there is an extension.
std::string name11_to_string(const Name11& n) {
  std::string s;
  for (int i = 0; i < 8 && n[i] != ' '; ++i) s += char(n[i]);
  std::string ext;
  for (int i = 8; i < 11 && n[i] != ' '; ++i) ext += char(n[i]);
  if (!ext.empty()) s += "." + ext;
  return s;
}

// Returns the stored bytes as they are, so a first byte of 05h is not turned back into E5h here;
// visible_name does that.
Name11 DirEntry::name() const {
  Name11 n;
  std::copy(raw.begin(), raw.begin() + 11, n.begin());
  return n;
}
void DirEntry::set_name(const Name11& n) {
  std::copy(n.begin(), n.end(), raw.begin());
  if (raw[0] == 0xE5) raw[0] = 0x05;  // E5h in the first byte marks a deleted entry
}
uint16_t DirEntry::time() const { return base::get_u16(&raw[22]); }
uint16_t DirEntry::date() const { return base::get_u16(&raw[24]); }
void DirEntry::set_stamp(uint16_t date, uint16_t time) {
  base::put_u16(&raw[22], time);
  base::put_u16(&raw[24], date);
}
uint16_t DirEntry::cluster() const { return base::get_u16(&raw[26]); }
void DirEntry::set_cluster(uint16_t c) { base::put_u16(&raw[26], c); }
uint32_t DirEntry::size() const { return base::get_u32(&raw[28]); }
void DirEntry::set_size(uint32_t s) { base::put_u32(&raw[28], s); }

// Yields the name as path lookups compare it, and false for entries no path can reach: free ones,
// long name parts, volume labels (attribute 08h) and malformed names. "." and ".." fail as well,
// because name_char refuses the dot. `out` may be altered even when the result is false.
bool visible_name(const DirEntry& e, Name11& out) {
  if (e.is_free() || e.is_long_name() || (e.attrib() & 0x08)) return false;
  out = e.name();
  if (out[0] == 0x05) out[0] = 0xE5;
  for (auto& c : out) c = upper(c);
  if (out[0] == ' ') return false;
  // Spaces may only pad the end of each part: once one is seen, a later character, as in "AB C",
  // makes the name invalid.
  bool gap = false;
  for (int i = 0; i < 8; ++i) {
    if (out[i] == ' ')
      gap = true;
    else if (gap || !name_char(out[i]))
      return false;
  }
  gap = false;
  for (int i = 8; i < 11; ++i) {
    if (out[i] == ' ')
      gap = true;
    else if (gap || !name_char(out[i]))
      return false;
  }
  return true;
}

// Takes the first copy of the FAT that reads without error and returns the last error when none
// does. Changes not yet flushed are dropped, since table and dirty flags are both reset.
int Volume::load_fat() {
  const Bpb& b = l_.bpb;
  fat_.assign(size_t(b.sectors_per_fat) * kSectorSize, 0);
  ++fat_generation_;
  dirty_.assign(b.sectors_per_fat, 0);
  int rc = kOk;
  for (uint32_t k = 0; k < b.fats; ++k) {
    rc = io_.read(l_.fat_start + k * b.sectors_per_fat, b.sectors_per_fat, fat_.data());
    if (rc == kOk) return kOk;
  }
  return rc;
}

// Two entries share three bytes. Cluster 4 starts at byte 6 and is the low 12 bits of bytes 6 and
// 7; cluster 5 starts at byte 7 and is the high 12 bits of bytes 7 and 8. Beyond the table the
// answer is kEnd, so such a cluster never looks free.
uint16_t Volume::fat_get(uint32_t c) const {
  size_t off = size_t(c) * 3 / 2;
  if (off + 1 >= fat_.size()) return kEnd;
  uint16_t v = uint16_t(fat_[off] | (fat_[off + 1] << 8));
  return (c & 1) ? uint16_t(v >> 4) : uint16_t(v & 0xFFF);
}

void Volume::fat_set(uint32_t c, uint16_t value) {
  size_t off = size_t(c) * 3 / 2;
  if (off + 1 >= fat_.size()) return;
  value &= 0xFFF;
  // Outdates the chain kept in last_chain_, which is valid for one generation only. Code that
  // changes fat_ by other means must do this too.
  ++fat_generation_;
  // The neighbour's four bits in the shared byte must be kept. Writing 123h to an odd cluster puts
  // 3 in the high half of the first byte and 12h in the second.
  if (c & 1) {
    fat_[off] = uint8_t((fat_[off] & 0x0F) | ((value & 0x0F) << 4));
    fat_[off + 1] = uint8_t(value >> 4);
  } else {
    fat_[off] = uint8_t(value);
    fat_[off + 1] = uint8_t((fat_[off + 1] & 0xF0) | (value >> 8));
  }
  // An entry can straddle two sectors: cluster 341 starts at byte 511, so sectors 0 and 1 both
  // need writing.
  dirty_[off / kSectorSize] = 1;
  dirty_[(off + 1) / kSectorSize] = 1;
}

int Volume::flush_fat() {
  const Bpb& b = l_.bpb;
  for (uint32_t s = 0; s < b.sectors_per_fat; ++s) {
    if (!dirty_[s]) continue;
    // Runs of dirty sectors go out in one write per copy.
    uint32_t e = s;
    while (e + 1 < b.sectors_per_fat && dirty_[e + 1]) ++e;
    for (uint32_t k = 0; k < b.fats; ++k)
      if (int rc = io_.write(l_.fat_start + k * b.sectors_per_fat + s, e - s + 1,
                             &fat_[size_t(s) * kSectorSize]))
        return rc;
    // Cleared only once all copies are written, so after an error the run stays dirty and the next
    // flush writes it again.
    for (uint32_t i = s; i <= e; ++i) dirty_[i] = 0;
    s = e;
  }
  return kOk;
}

uint32_t Volume::free_clusters() const {
  uint32_t n = 0;
  for (uint32_t c = 2; c < l_.clusters + 2; ++c)
    if (fat_get(c) == 0) ++n;
  return n;
}

// Follows the chain from `first`; 0 means no clusters, as for an empty file. On damage (a link to
// an invalid cluster, or more links than the volume has clusters, which means a loop) it returns
// kInvalidData and leaves in `out` the part followed so far, which read() and free_chain still
// use.
int Volume::chain(uint16_t first, std::vector<uint16_t>& out) const {
  out.clear();
  if (first == 0) return kOk;
  uint32_t c = first;
  for (;;) {
    if (!valid_cluster(c) || out.size() >= l_.clusters) return kInvalidData;
    out.push_back(uint16_t(c));
    uint16_t v = fat_get(c);
    if (v >= 0xFF8) return kOk;
    if (!valid_cluster(v)) return kInvalidData;
    c = v;
  }
}

// Keeps the last chain followed, so that successive reads and writes of one file need not walk the
// FAT each time. The reference is to shared state that the next call may replace; callers that do
// further work take a copy.
const std::vector<uint16_t>& Volume::file_chain(uint16_t first, int& rc) {
  LastChain& last = last_chain_;
  if (last.generation != fat_generation_ || last.first != first) {
    last.rc = chain(first, last.clusters);
    last.first = first;
    last.generation = fat_generation_;
  }
  rc = last.rc;
  return last.clusters;
}

// Stamps the chain with the present generation, so it must come after the last fat_set of an
// operation, and `clusters` must be exactly what chain() would find.
void Volume::remember_chain(uint16_t first, std::vector<uint16_t> clusters) {
  last_chain_ = LastChain{first, fat_generation_, kOk, std::move(clusters)};
}

// Frees the readable part of a damaged chain as well, and still reports the damage. The change is
// in memory until flush_fat.
int Volume::free_chain(uint16_t first) {
  std::vector<uint16_t> ch;
  int rc = chain(first, ch);
  for (uint16_t c : ch) fat_set(c, 0);
  return rc;
}

// Searches once round the volume from hint_, marks the cluster found as the end of a chain and
// links it behind `after`, or starts a new chain when `after` is 0. kFull is not a DOS error code,
// so callers must translate it.
int Volume::allocate(uint16_t after, uint16_t& got) {
  uint32_t n = l_.clusters;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = 2 + (hint_ - 2 + i) % n;
    if (fat_get(c) == 0) {
      fat_set(c, kEnd);
      if (after) fat_set(after, uint16_t(c));
      // Cluster numbers run from 2 to n + 1, so after the last one the search starts again at 2.
      hint_ = c + 1 < n + 2 ? c + 1 : 2;
      got = uint16_t(c);
      return kOk;
    }
  }
  return kFull;
}

int Volume::zero_cluster(uint16_t cluster) {
  std::vector<uint8_t> z(l_.cluster_bytes, 0);
  return io_.write(l_.cluster_sector(cluster), l_.bpb.sectors_per_cluster, z.data());
}

// Directory 0 is the root, a fixed run of sectors; others are cluster chains. With 1024-byte
// clusters, entry 50 is at byte 1600: second cluster, offset 576, so that cluster's second sector.
// Running off the end is reported through past_end with kOk, not as an error.
int Volume::dir_sector(uint16_t dir, uint32_t index, uint32_t& sector, bool& past_end) {
  past_end = false;
  uint64_t byte = uint64_t(index) * 32;
  if (dir == 0) {
    if (index >= l_.bpb.root_entries) return past_end = true, kOk;
    sector = l_.root_start + uint32_t(byte / kSectorSize);
    return kOk;
  }
  std::vector<uint16_t> ch;
  if (int rc = chain(dir, ch)) return rc;
  uint64_t ci = byte / l_.cluster_bytes;
  if (ci >= ch.size()) return past_end = true, kOk;
  sector = l_.cluster_sector(ch[ci]) + uint32_t(byte % l_.cluster_bytes) / kSectorSize;
  return kOk;
}

int Volume::read_entry(uint16_t dir, uint32_t index, DirEntry& e, bool& past_end) {
  uint32_t sector = 0;
  if (int rc = dir_sector(dir, index, sector, past_end)) return rc;
  if (past_end) return kOk;
  uint8_t buf[kSectorSize];
  if (int rc = io_.read(sector, 1, buf)) return rc;
  std::memcpy(e.raw.data(), buf + (index % 16) * 32, 32);
  // A deferred Node is newer than the sector on disk. Without this overlay a search would show the
  // old size and first cluster of a file still being written.
  if (auto it = deferred_.find({dir, index}); it != deferred_.end()) {
    const Node& n = *it->second;
    e.set_cluster(n.first);
    e.set_size(n.size);
    e.set_stamp(n.date, n.time);
    e.set_attrib(n.attrib);
  }
  return kOk;
}

// Reads the sector first because its other 15 entries must be written back unchanged.
int Volume::write_entry(uint16_t dir, uint32_t index, const DirEntry& e) {
  uint32_t sector = 0;
  bool past_end = false;
  if (int rc = dir_sector(dir, index, sector, past_end)) return rc;
  if (past_end) return kInvalidData;
  uint8_t buf[kSectorSize];
  if (int rc = io_.read(sector, 1, buf)) return rc;
  std::memcpy(buf + (index % 16) * 32, e.raw.data(), 32);
  return io_.write(sector, 1, buf);
}

// Stops at the end marker or the end of the directory, whichever comes first. `out` is filled only
// when the name is found.
int Volume::find_in(uint16_t dir, const Name11& name, Found& out) {
  DirEntry e;
  for (uint32_t i = 0;; ++i) {
    bool past_end = false;
    if (int rc = read_entry(dir, i, e, past_end)) return rc;
    if (past_end || e.is_end()) return kFileNotFound;
    Name11 n;
    if (!visible_name(e, n) || n != name) continue;
    out.root = false;
    out.dir = dir;
    out.index = i;
    out.entry = e;
    return kOk;
  }
}

namespace {
// Empty parts are skipped, so leading, trailing and doubled backslashes do not matter.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}
}  // namespace

// Every directory met on the way down is remembered: a directory entry
// that leads back to the root or to a directory already on the path is a
// loop, which only damage makes, and stops the walk (invalid data).
int Volume::lookup(const std::string& path, Found& out) {
  auto comps = components(path);
  if (comps.empty()) {
    out = Found{};
    out.root = true;
    return kOk;
  }
  return walk_down(comps, comps.size(), out);
}

// Walks the first `count` components. `last` is measured against the whole path, so when parent_of
// stops one short, a missing or non-directory component gives path not found rather than file not
// found.
int Volume::walk_down(const std::vector<std::string>& comps, size_t count, Found& out) {
  uint16_t dir = 0;
  // Starts with 0, the root, so a subdirectory entry whose first cluster is 0 is caught as a loop.
  std::vector<uint16_t> on_path{0};
  for (size_t i = 0; i < count; ++i) {
    Name11 n;
    if (!to_name11(comps[i], n)) return kPathNotFound;
    int rc = find_in(dir, n, out);
    bool last = i + 1 == comps.size();
    if (rc == kFileNotFound) return last ? kFileNotFound : kPathNotFound;
    if (rc) return rc;
    if (!out.is_dir()) return last ? kOk : kPathNotFound;
    dir = out.entry.cluster();
    if (std::find(on_path.begin(), on_path.end(), dir) != on_path.end()) return kInvalidData;
    on_path.push_back(dir);
  }
  return kOk;
}

// Finds the directory that holds, or would hold, the last component. That component is only
// checked for form, not for existence; the root itself has no parent and gives path not found.
int Volume::parent_of(const std::string& path, uint16_t& dir, Name11& name) {
  auto comps = components(path);
  if (comps.empty() || !to_name11(comps.back(), name)) return kPathNotFound;
  dir = 0;
  if (comps.size() == 1) return kOk;
  Found f;
  int rc = walk_down(comps, comps.size() - 1, f);
  if (rc == kFileNotFound) return kPathNotFound;
  if (rc) return rc;
  dir = f.entry.cluster();
  return kOk;
}

// Returns the first reusable entry. The root has a fixed size and cannot grow; a subdirectory
// gains a cluster, and `i` is then the index of its first entry.
int Volume::free_slot(uint16_t dir, uint32_t& index) {
  DirEntry e;
  uint32_t i = 0;
  for (;; ++i) {
    bool past_end = false;
    if (int rc = read_entry(dir, i, e, past_end)) return rc;
    if (past_end) break;
    if (e.is_free()) return index = i, kOk;
  }
  if (dir == 0) return kAccessDenied;  // root directory full
  std::vector<uint16_t> ch;
  if (int rc = chain(dir, ch)) return rc;
  uint16_t c = 0;
  if (allocate(ch.back(), c) != kOk) return kAccessDenied;
  // Zeroed before the FAT goes out, so that the chain on disk never takes in a cluster whose old
  // contents would read as entries.
  if (int rc = zero_cluster(c)) return rc;
  if (int rc = flush_fat()) return rc;
  index = i;
  return kOk;
}

// The new cluster and the FAT are written before the parent's entry. An error in between can cost
// a cluster, but leaves no entry that points to an unprepared directory.
int Volume::make_dir(uint16_t parent, const Name11& name, uint16_t date, uint16_t time) {
  uint32_t slot = 0;
  if (int rc = free_slot(parent, slot)) return rc;
  uint16_t c = 0;
  if (allocate(0, c) != kOk) return kAccessDenied;
  if (int rc = zero_cluster(c)) return rc;
  DirEntry dot, dotdot;
  Name11 n1, n2;
  n1.fill(' ');
  n2.fill(' ');
  // Set by hand because to_name11 refuses names made of dots.
  n1[0] = '.';
  n2[0] = n2[1] = '.';
  for (auto* p : {&dot, &dotdot}) {
    p->set_attrib(0x10);
    p->set_stamp(date, time);
  }
  dot.set_name(n1);
  dot.set_cluster(c);
  dotdot.set_name(n2);
  // A parent of 0 stands for the root, which is also how ".." records it.
  dotdot.set_cluster(parent);
  uint8_t sec[kSectorSize] = {};
  std::memcpy(sec, dot.raw.data(), 32);
  std::memcpy(sec + 32, dotdot.raw.data(), 32);
  if (int rc = io_.write(l_.cluster_sector(c), 1, sec)) return rc;
  if (int rc = flush_fat()) return rc;
  DirEntry e;
  e.set_name(name);
  e.set_attrib(0x10);
  e.set_stamp(date, time);
  e.set_cluster(c);
  return write_entry(parent, slot, e);
}

// Only free entries, long name parts and the dot directories are passed over; anything else, a
// volume label included, makes the directory count as not empty.
int Volume::dir_empty(uint16_t dir, bool& empty) {
  empty = true;
  DirEntry e;
  for (uint32_t i = 0;; ++i) {
    bool past_end = false;
    if (int rc = read_entry(dir, i, e, past_end)) return rc;
    if (past_end || e.is_end()) return kOk;
    if (e.is_free() || e.is_long_name()) continue;
    if (e.raw[0] == '.' && (e.attrib() & 0x10)) continue;
    empty = false;
    return kOk;
  }
}

// Reads up to the end of the file; at or past it the result is kOk with `got` 0. On an error `got`
// tells how much was read before it. A damaged chain matters only once the read needs a cluster
// beyond its good part.
int Volume::read(const Node& n, uint32_t pos, uint8_t* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (pos >= n.size || count == 0) return kOk;
  count = std::min(count, n.size - pos);
  int bad = kOk;
  // A copy: a critical error met while reading may bring other reads.
  const std::vector<uint16_t> ch = file_chain(n.first, bad);
  const uint32_t cs = l_.cluster_bytes;
  std::vector<uint8_t> tmp;
  while (got < count) {
    const uint32_t p = pos + got, ci = p / cs, off = p % cs;
    if (ci >= ch.size()) return bad ? bad : kInvalidData;
    // The clusters that follow on the diskette and are still wanted go in
    // one read of the sectors they hold.
    uint32_t run = 1;
    // With 512-byte clusters 5, 6, 7, 10 and 2048 bytes wanted from position 0, the first pass
    // reads 1536 bytes in one go and the second the last 512.
    while (run * cs - off < count - got && ci + run < ch.size() &&
           ch[ci + run] == ch[ci + run - 1] + 1)
      ++run;
    const uint32_t take = std::min(run * cs - off, count - got);
    const uint32_t skip = off % kSectorSize;
    const uint32_t sectors = (skip + take + kSectorSize - 1) / kSectorSize;
    const uint32_t first = l_.cluster_sector(ch[ci]) + off / kSectorSize;
    if (skip == 0 && take == sectors * kSectorSize) {
      if (int rc = io_.read(first, sectors, buf + got)) return rc;
    } else {
      // Partial sectors go through a buffer. For 1000 bytes from offset 100 in adjoining 512-byte
      // clusters, (100 + 1000 + 511) / 512 = 3 sectors are read and the first 100 bytes skipped.
      tmp.resize(size_t(sectors) * kSectorSize);
      if (int rc = io_.read(first, sectors, tmp.data())) return rc;
      std::memcpy(buf + got, tmp.data() + skip, take);
    }
    got += take;
  }
  return kOk;
}

// A full disk is no error here: the chain just stays shorter than `want`, and the caller must look
// at its length.
int Volume::grow(Node& n, std::vector<uint16_t>& ch, uint32_t want) {
  while (ch.size() < want) {
    uint16_t c = 0;
    if (allocate(ch.empty() ? 0 : ch.back(), c) != kOk) break;
    if (ch.empty()) n.first = c;
    ch.push_back(c);
  }
  return kOk;
}

// Writes data, then the FAT. The directory entry is left alone, so the caller must follow with
// store or defer_store.
int Volume::write(Node& n, uint32_t pos, const uint8_t* buf, uint32_t count, uint32_t& written) {
  if (int rc = write_data(n, pos, buf, count, written)) return rc;
  return flush_fat();
}

// Extends the chain, fills any gap with zeros, writes the data and gives back surplus clusters.
// With 512-byte clusters, a 700-byte file and 100 bytes written at 1500, the chain grows from 2 to
// 4 clusters, 700 to 1500 is zeroed and the size becomes 1600. FAT changes stay in memory.
int Volume::write_data(Node& n, uint32_t pos, const uint8_t* buf, uint32_t count,
                       uint32_t& written) {
  written = 0;
  if (count == 0) return kOk;
  const uint32_t cs = l_.cluster_bytes, spc = l_.bpb.sectors_per_cluster;
  int bad = kOk;
  std::vector<uint16_t> ch = file_chain(n.first, bad);
  if (bad) return bad;
  // A chain too short for the recorded size is damage; extending it would hide that and put data
  // in the wrong place.
  if (ch.size() < (uint64_t(n.size) + cs - 1) / cs) return kInvalidData;
  uint64_t end = uint64_t(pos) + count;
  // Sizes are 32 bits wide, so the end of the file stops at FFFFFFFFh.
  if (end > 0xFFFFFFFFull) end = 0xFFFFFFFFull;
  uint64_t want = (end + cs - 1) / cs;
  if (want > l_.clusters) want = l_.clusters;
  (void)grow(n, ch, uint32_t(want));  // as far as there is room: a full disk writes short
  uint64_t room = uint64_t(ch.size()) * cs;
  // Where the write really stops. If only one cluster were free in the example above, room would
  // be 3 * 512 = 1536 and 36 of the 100 bytes would be written.
  uint32_t limit = uint32_t(std::min(end, room));
  std::vector<uint8_t> tmp(cs);
  // Writes [from, to) of the file, from `src` or zeros.
  auto span = [&](uint32_t from, uint32_t to, const uint8_t* src) -> int {
    uint32_t done = 0;
    while (from + done < to) {
      uint32_t p = from + done, ci = p / cs, off = p % cs;
      uint32_t take = std::min(cs - off, to - p);
      // Whole clusters that adjoin on the diskette go out in one transfer straight from `src`.
      // Zeros and partial clusters go through tmp one cluster at a time.
      if (off == 0 && take == cs && src) {
        uint32_t run = 1;
        while (p + (run + 1) * cs <= to && ch[ci + run] == ch[ci + run - 1] + 1) ++run;
        if (int rc = io_.write(l_.cluster_sector(ch[ci]), run * spc, src + done)) return rc;
        done += run * cs;
        continue;
      }
      // A cluster changed only in part is read first, so that its other bytes survive.
      if (take < cs)
        if (int rc = io_.read(l_.cluster_sector(ch[ci]), spc, tmp.data())) return rc;
      if (src)
        std::memcpy(tmp.data() + off, src + done, take);
      else
        std::memset(tmp.data() + off, 0, take);
      if (int rc = io_.write(l_.cluster_sector(ch[ci]), spc, tmp.data())) return rc;
      done += take;
    }
    return kOk;
  };
  int rc = kOk;
  if (pos > n.size) rc = span(n.size, std::min(pos, limit), nullptr);
  if (rc == kOk && limit > pos) {
    rc = span(pos, limit, buf);
    if (rc == kOk) written = limit - pos;
  }
  if (rc == kOk && limit > n.size) n.size = limit;
  // Clusters taken beyond what the file now holds go back.
  uint32_t keep = uint32_t((uint64_t(n.size) + cs - 1) / cs);
  if (ch.size() > keep) {
    for (size_t i = keep; i < ch.size(); ++i) fat_set(ch[i], 0);
    if (keep)
      fat_set(ch[keep - 1], kEnd);
    else
      n.first = 0;
    ch.resize(keep);
  }
  // The file's chain is now ch: its links and the clusters taken for it.
  remember_chain(n.first, std::move(ch));
  return rc;
}

// Shrinking cuts the chain after the last cluster needed: 1000 bytes in 512-byte clusters keep 2,
// and size 0 keeps none and clears n.first. As with write(), the directory entry is left to the
// caller.
int Volume::resize(Node& n, uint32_t size) {
  const uint32_t cs = l_.cluster_bytes;
  std::vector<uint16_t> ch;
  if (int rc = chain(n.first, ch)) return rc;
  uint32_t keep = uint32_t((uint64_t(size) + cs - 1) / cs);
  if (size <= n.size) {
    if (ch.size() < keep) return kInvalidData;
    for (size_t i = keep; i < ch.size(); ++i) fat_set(ch[i], 0);
    if (keep)
      fat_set(ch[keep - 1], kEnd);
    else
      n.first = 0;
    n.size = size;
    return flush_fat();
  }
  // Checked beforehand so that a resize that cannot fit fails without changing the file, where a
  // write would go as far as there is room.
  if (keep > ch.size() && keep - ch.size() > free_clusters()) return kAccessDenied;
  uint8_t zero = 0;
  uint32_t written = 0;
  // Growing is a write of zeros up to the new end.
  if (int rc = write(n, size - 1, &zero, 1, written)) return rc;
  return written == 1 ? kOk : kAccessDenied;
}

// Reads the entry first to keep its name and the bytes a Node does not carry. The deferral is
// dropped only after the write succeeds, so a failed store can be tried again.
int Volume::store(const Node& n) {
  DirEntry e;
  bool past_end = false;
  if (int rc = read_entry(n.dir, n.index, e, past_end)) return rc;
  if (past_end) return kInvalidData;
  e.set_cluster(n.first);
  e.set_size(n.size);
  e.set_stamp(n.date, n.time);
  e.set_attrib(n.attrib);
  if (int rc = write_entry(n.dir, n.index, e)) return rc;
  deferred_.erase({n.dir, n.index});
  return kOk;
}

// Shares the Node, so later changes to it are seen by read_entry and by the final store. Its dir
// and index form the key and must not change while it waits.
void Volume::defer_store(const std::shared_ptr<Node>& n) { deferred_[{n->dir, n->index}] = n; }

// Tries, without moving data, the transfers that writing the dirty FAT sectors and this node's
// entry would need, so an error can show before anything is written.
int Volume::check_deferred(const Node& n) {
  const Bpb& b = l_.bpb;
  for (uint32_t s = 0; s < b.sectors_per_fat; ++s)
    if (dirty_[s])
      for (uint32_t k = 0; k < b.fats; ++k)
        if (int rc = io_.check(l_.fat_start + k * b.sectors_per_fat + s, 1, true)) return rc;
  uint32_t sector = 0;
  bool past_end = false;
  if (int rc = dir_sector(n.dir, n.index, sector, past_end)) return rc;
  if (past_end) return kInvalidData;
  // The entry's sector is read, then written.
  if (int rc = io_.check(sector, 1, false)) return rc;
  return io_.check(sector, 1, true);
}

int Volume::flush_deferred() {
  if (int rc = flush_fat()) return rc;
  while (!deferred_.empty()) {
    // A copy of the pointer, since store erases the map entry while still using the Node. That
    // erasure is also what ends the loop.
    std::shared_ptr<Node> n = deferred_.begin()->second;
    if (int rc = store(*n)) return rc;
  }
  return kOk;
}

bool Volume::has_deferred() const {
  return !deferred_.empty() || std::find(dirty_.begin(), dirty_.end(), 1) != dirty_.end();
}

// Puts back an earlier FAT. With rewrite_all each sector is marked dirty, so the next flush writes
// the whole table whatever the disk holds; otherwise the flags saved with the copy apply. The new
// generation keeps file_chain from using a chain of the replaced table.
void Volume::restore_fat(FatCopy copy, bool rewrite_all) {
  fat_ = std::move(copy.fat);
  ++fat_generation_;
  if (rewrite_all)
    dirty_.assign(dirty_.size(), 1);
  else
    dirty_ = std::move(copy.dirty);
}

}  // namespace dos::fat12
