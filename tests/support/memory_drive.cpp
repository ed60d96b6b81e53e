/*
 * Keeps a drive's whole file tree in one map from full path to node, so folders exist only as
 * entries and as path prefixes, and the root has no entry. Calls that touch the medium go through
 * `media` first, which may loop with the hook until the fault clears or is given up. Opened files
 * live in a second map by number, each holding its node and its own position. Because nodes are
 * shared, a file that is removed, replaced or created anew stays usable through numbers opened
 * earlier.
 */
#include "support/memory_drive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace dos {

MemoryDrive::MemoryDrive(CriticalRaiser& raiser, uint8_t drive) : raiser_(raiser), drive_(drive) {}
MemoryDrive::~MemoryDrive() = default;

// Zero sectors or bytes fall back to 1 and 512, so the cluster size is never zero where other
// methods divide by it.
void MemoryDrive::set_geometry(uint16_t sectors_per_cluster, uint16_t bytes_per_sector,
                               uint16_t total_clusters) {
  spc_ = sectors_per_cluster ? sectors_per_cluster : 1;
  bps_ = bytes_per_sector ? bytes_per_sector : 512;
  total_ = total_clusters;
}

// Checks the medium; on a fault raises the critical error until the hook
// stops answering Retry.
int MemoryDrive::media(bool writing, bool data) {
  for (;;) {
    int rc = kOk;
    // The order decides which fault wins: a write to a protected diskette with bad sectors reports
    // kWriteProtect. Bad sectors count only when the caller passes `data`, so folder and attribute
    // work still succeeds on them.
    if (empty_)
      rc = kNotReady;
    else if (writing && protected_)
      rc = kWriteProtect;
    else if (data && bad_)
      rc = writing ? kWriteFault : kCrcError;
    if (rc == kOk) return kOk;
    CriticalError err;
    err.code = critical_code(rc);
    err.drive = drive_;
    err.writing = writing;
    err.allow_retry = true;
    err.allow_fail = true;
    // Counted per round, so two Retry answers followed by Fail add three.
    ++raised_;
    CriticalAnswer a = raiser_.raise(err);
    if (a == CriticalAnswer::Retry) continue;
    return rc;
  }
}

// "\DIR\A.TXT" gives "\DIR"; "\A.TXT" and the root itself both give "\".
std::string MemoryDrive::parent_of(const std::string& path) {
  size_t p = path.rfind('\\');
  if (p == 0 || p == std::string::npos) return "\\";
  return path.substr(0, p);
}

std::shared_ptr<MemoryDrive::Node> MemoryDrive::node(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

// The root must be accepted by name, since looking it up would find no node. Only the direct
// parent is looked up.
int MemoryDrive::parent_ok(const std::string& path) const {
  std::string parent = parent_of(path);
  if (parent == "\\") return kOk;
  auto n = node(parent);
  return n && n->dir ? kOk : kPathNotFound;
}

// File sizes round up to whole clusters: with 512-byte clusters, 513 bytes take 2 and an empty
// file takes none. Each folder takes one.
uint32_t MemoryDrive::used_clusters() const {
  uint32_t used = reserved_;
  uint32_t cb = cluster_bytes();
  for (const auto& [path, n] : nodes_)
    used += n->dir ? 1 : uint32_t((n->data.size() + cb - 1) / cb);
  return used;
}

// Skips the medium check, so a test can look at the data of an empty drive without raising a
// critical error.
std::vector<uint8_t> MemoryDrive::contents(const std::string& path) const {
  auto n = node(path);
  return n && !n->dir ? n->data : std::vector<uint8_t>();
}

static void stamp(uint16_t& date, uint16_t& time) {
  host_time_to_dos(int64_t(std::time(nullptr)), date, time);
}

int MemoryDrive::create(const std::string& path, uint8_t attrib, bool must_be_new, int& file) {
  if (int rc = media(true)) return rc;
  if (path == "\\") return kAccessDenied;
  if (int rc = parent_ok(path)) return rc;
  auto n = node(path);
  if (n) {
    // Tested before `must_be_new`, so an existing read-only file gives kAccessDenied, not
    // kFileExists.
    if (n->dir || (n->attrib & attr::kReadOnly)) return kAccessDenied;
    if (must_be_new) return kFileExists;
  }
  if (attrib & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
  // An existing file gets a new node instead of being emptied, so numbers already open on it keep
  // the old data.
  n = std::make_shared<Node>();
  n->attrib = uint8_t(attrib | attr::kArchive);
  stamp(n->date, n->time);
  nodes_[path] = n;
  file = next_++;
  // The new number can write even when `attrib` has the read-only bit; that bit only stops later
  // opens.
  open_[file] = Open{n, 0, OpenMode::ReadWrite};
  return kOk;
}

int MemoryDrive::open(const std::string& path, OpenMode mode, int& file) {
  if (int rc = media(false)) return rc;
  if (int rc = parent_ok(path)) return rc;
  auto n = node(path);
  if (!n) return kFileNotFound;
  if (n->dir) return kAccessDenied;
  if (mode != OpenMode::Read && (n->attrib & attr::kReadOnly)) return kAccessDenied;
  file = next_++;
  open_[file] = Open{n, 0, mode};
  return kOk;
}

int MemoryDrive::read(int file, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  if (it->second.mode == OpenMode::Write) return kAccessDenied;
  // Comes after the number and mode checks, so a wrong call fails without bothering the hook.
  if (int rc = media(false, true)) return rc;
  const auto& data = it->second.node->data;
  uint32_t pos = it->second.pos;
  // A position at or past the end reads 0 bytes and still returns kOk. With 10 bytes of data, 5
  // asked at position 8 give 2.
  if (pos < data.size()) got = std::min<uint32_t>(count, uint32_t(data.size() - pos));
  if (got) std::memcpy(buf, data.data() + pos, got);
  it->second.pos += got;
  return kOk;
}

int MemoryDrive::write(int file, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  if (it->second.mode == OpenMode::Read) return kAccessDenied;
  if (int rc = media(true, true)) return rc;
  auto& n = *it->second.node;
  uint32_t pos = it->second.pos;
  // Room: whole clusters that remain, plus the slack of the last cluster.
  uint32_t cb = cluster_bytes();
  uint32_t used = used_clusters();
  uint64_t free_bytes = used < total_ ? uint64_t(total_ - used) * cb : 0;
  uint64_t have = (n.data.size() + cb - 1) / cb * uint64_t(cb);
  // Summed in 64 bits, because a position near the 32-bit limit plus `count` would wrap.
  uint64_t end = uint64_t(pos) + count;
  // A full disk shortens the write but still returns kOk, so callers must compare `written`. With
  // 512-byte clusters, a 700-byte file and one free cluster, the limit is 1024 + 512 = 1536:
  // writing 1000 bytes at 700 stores 836. The max keeps `end - pos` from going negative when the
  // position lies beyond the limit.
  if (end > have + free_bytes) end = std::max<uint64_t>(pos, have + free_bytes);
  written = uint32_t(end - pos);
  if (end > n.data.size()) n.data.resize(size_t(end));
  if (written) std::memcpy(n.data.data() + pos, buf, written);
  it->second.pos += written;
  n.attrib |= attr::kArchive;
  stamp(n.date, n.time);
  ++n.changes;
  return kOk;
}

int MemoryDrive::seek(int file, int32_t offset, Whence whence, uint32_t& pos) {
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  int64_t base = whence == Whence::Start     ? 0
                 : whence == Whence::Current ? it->second.pos
                                             : int64_t(it->second.node->data.size());
  // From the start the offset is taken as unsigned, so -1 means 4294967295; the other two origins
  // use it signed. A negative result leaves the old position in place.
  int64_t p = whence == Whence::Start ? int64_t(uint32_t(offset)) : base + offset;
  if (p < 0) return kInvalidFunction;
  it->second.pos = uint32_t(std::min<int64_t>(p, UINT32_MAX));
  pos = it->second.pos;
  return kOk;
}

int MemoryDrive::truncate(int file) {
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  if (it->second.mode == OpenMode::Read) return kAccessDenied;
  if (int rc = media(true, true)) return rc;
  // The file ends at the current position: longer data is cut, shorter data is filled up with
  // zeros.
  it->second.node->data.resize(it->second.pos);
  it->second.node->attrib |= attr::kArchive;
  ++it->second.node->changes;
  return kOk;
}

int MemoryDrive::close(int file) { return open_.erase(file) ? kOk : kInvalidHandle; }

int MemoryDrive::get_file_time(int file, uint16_t& date, uint16_t& time) {
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  date = it->second.node->date;
  time = it->second.node->time;
  return kOk;
}

int MemoryDrive::set_file_time(int file, uint16_t date, uint16_t time) {
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  if (int rc = media(true)) return rc;
  it->second.node->date = date;
  it->second.node->time = time;
  ++it->second.node->changes;
  return kOk;
}

int MemoryDrive::file_stamp(int file, HostStamp& out) {
  auto it = open_.find(file);
  if (it == open_.end()) return kInvalidHandle;
  // Date and time are packed with the date on top, so later stamps compare greater. The change
  // count still differs when two writes fall within the same DOS time step and leave the size
  // alone.
  const Node& n = *it->second.node;
  // The node's address tells files apart as an inode does; its change
  // count stands for the ctime.
  out = HostStamp{0, uint64_t(reinterpret_cast<uintptr_t>(&n)), n.data.size(),
                  int64_t(n.date) << 16 | n.time, int64_t(n.changes)};
  return kOk;
}

int MemoryDrive::remove(const std::string& path) {
  if (int rc = media(true)) return rc;
  if (int rc = parent_ok(path)) return rc;
  auto n = node(path);
  if (!n) return kFileNotFound;
  if (n->dir || (n->attrib & attr::kReadOnly)) return kAccessDenied;
  nodes_.erase(path);
  return kOk;
}

int MemoryDrive::rename(const std::string& from, const std::string& to) {
  if (int rc = media(true)) return rc;
  if (int rc = parent_ok(from)) return rc;
  auto n = node(from);
  if (!n) return kFileNotFound;
  if (int rc = parent_ok(to)) return rc;
  // Also refuses renaming a path to itself, as the target then exists.
  if (node(to) || to == "\\") return kAccessDenied;
  if (n->dir) {
    // Folders can change their name but not their place in the tree.
    if (parent_of(from) != parent_of(to)) return kAccessDenied;
    // Move the subtree along.
    std::map<std::string, std::shared_ptr<Node>> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      // The added backslash keeps "\AB" out when "\A" is renamed. For "\A" to "\C", "\A\X" becomes
      // "\C\X". New keys wait in `moved` so the walk never meets them.
      if (it->first.compare(0, from.size() + 1, from + "\\") == 0) {
        moved[to + it->first.substr(from.size())] = it->second;
        it = nodes_.erase(it);
      } else {
        ++it;
      }
    }
    nodes_.insert(moved.begin(), moved.end());
  }
  // The entry itself has no trailing backslash, so the subtree walk left it for this step.
  nodes_.erase(from);
  nodes_[to] = n;
  return kOk;
}

// Both files must exist, and only the target's read-only bit matters. The target path takes over
// the source's node with its data, attributes and stamps.
int MemoryDrive::replace(const std::string& from, const std::string& to) {
  if (int rc = media(true)) return rc;
  auto n = node(from), old = node(to);
  if (!n || !old) return kFileNotFound;
  if (n->dir || old->dir || (old->attrib & attr::kReadOnly)) return kAccessDenied;
  nodes_.erase(from);
  nodes_[to] = n;
  return kOk;
}

int MemoryDrive::get_attrib(const std::string& path, uint8_t& attrib) {
  if (int rc = media(false)) return rc;
  if (path == "\\") {
    attrib = attr::kDirectory;
    return kOk;
  }
  if (int rc = parent_ok(path)) return rc;
  auto n = node(path);
  if (!n) return kFileNotFound;
  attrib = n->attrib;
  return kOk;
}

int MemoryDrive::set_attrib(const std::string& path, uint8_t attrib) {
  if (int rc = media(true)) return rc;
  if (attrib & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
  if (int rc = parent_ok(path)) return rc;
  auto n = node(path);
  if (!n) return kFileNotFound;
  // Callers may not pass the directory bit, so it is put back for folders; `find` relies on it to
  // filter them.
  n->attrib = uint8_t(attrib | (n->dir ? attr::kDirectory : 0));
  ++n->changes;
  return kOk;
}

int MemoryDrive::make_dir(const std::string& path) {
  if (int rc = media(true)) return rc;
  if (path == "\\") return kAccessDenied;
  if (int rc = parent_ok(path)) return rc;
  if (node(path)) return kAccessDenied;
  // A folder costs one cluster, so at least one must be free.
  if (used_clusters() >= total_) return kAccessDenied;
  auto n = std::make_shared<Node>();
  n->dir = true;
  n->attrib = attr::kDirectory;
  stamp(n->date, n->time);
  nodes_[path] = n;
  return kOk;
}

int MemoryDrive::remove_dir(const std::string& path) {
  if (int rc = media(true)) return rc;
  if (path == "\\") return kCurrentDirectory;
  auto n = node(path);
  if (!n || !n->dir) return kPathNotFound;
  // With no child lists, a folder is empty when no stored path begins with its name and a
  // backslash.
  for (const auto& [p, child] : nodes_)
    if (p.size() > path.size() && p.compare(0, path.size() + 1, path + "\\") == 0)
      return kAccessDenied;
  nodes_.erase(path);
  return kOk;
}

// A medium fault that is not retried away also gives false.
bool MemoryDrive::is_dir(const std::string& path) {
  if (media(false)) return false;
  if (path == "\\") return true;
  auto n = node(path);
  return n && n->dir;
}

// The candidate list is built anew on each call, and `s.next` is the index to resume from. Dot
// entries come first, then the map's path order.
int MemoryDrive::find(FindData& out) {
  FindData::Search& s = out.search;
  if (int rc = media(false)) return rc;
  if (!is_dir(s.dir)) return kPathNotFound;
  struct Cand {
    std::string name;
    uint8_t attrib;
    uint16_t date, time;
    uint32_t size;
  };
  std::vector<Cand> all;
  bool root = s.dir == "\\";
  // The label is listed only when the volume bit is the sole attribute asked for, and only in the
  // root.
  if (s.attrib == attr::kVolume) {
    if (root && !label_.empty()) all.push_back({label_, attr::kVolume, 0x21, 0, 0});
  } else {
    if (!root) {
      auto d = node(s.dir);
      all.push_back({".", attr::kDirectory, d->date, d->time, 0});
      all.push_back({"..", attr::kDirectory, d->date, d->time, 0});
    }
    std::string prefix = root ? "\\" : s.dir + "\\";
    for (const auto& [p, n] : nodes_) {
      // Keeps direct children: for "\DIR", "\DIR\A.TXT" passes, while "\DIR\SUB\B.TXT" has a
      // further backslash after the prefix.
      if (p.compare(0, prefix.size(), prefix) != 0 ||
          p.find('\\', prefix.size()) != std::string::npos)
        continue;
      all.push_back(
          {p.substr(prefix.size()), n->attrib, n->date, n->time, uint32_t(n->data.size())});
    }
  }
  for (uint32_t i = s.next; i < all.size(); ++i) {
    const Cand& c = all[i];
    // Each hidden, system or directory bit of an entry must be in the search attributes, so a
    // hidden system file stays out when only hidden is asked for. Read-only and archive bits never
    // exclude. The label ignores the pattern.
    bool ok = c.attrib == attr::kVolume ||
              (!((c.attrib & (attr::kHidden | attr::kSystem | attr::kDirectory)) & ~s.attrib) &&
               match_83(s.pattern, c.name));
    if (!ok) continue;
    out.name = c.name;
    out.attrib = c.attrib;
    out.date = c.date;
    out.time = c.time;
    out.size = c.size;
    out.too_large = false;
    s.next = i + 1;
    s.last = c.name;
    return kOk;
  }
  s.next = uint32_t(all.size());
  return kNoMoreFiles;
}

int MemoryDrive::free_space(DiskFree& out) {
  if (int rc = media(false)) return rc;
  uint32_t used = used_clusters();
  out.sectors_per_cluster = spc_;
  out.bytes_per_sector = bps_;
  out.total_clusters = total_;
  // Reserved clusters can push the use above the total, which reports 0 free rather than wrapping.
  out.free_clusters = uint16_t(used < total_ ? total_ - used : 0);
  return kOk;
}

int MemoryDrive::disk_space(DiskSpace& out) {
  // Until `set_true_space` is called, the base class answers.
  if (!true_space_) return Drive::disk_space(out);
  if (int rc = media(false)) return rc;
  out = *true_space_;
  return kOk;
}

}  // namespace dos
