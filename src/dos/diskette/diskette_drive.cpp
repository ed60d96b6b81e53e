/*
 * Carries out DOS file, directory, IOCTL and absolute-sector calls on a medium that may be swapped
 * between calls. A file call runs begin, which checks the medium and mounts or reuses vol_, then
 * works on vol_, whose sectors pass through Io and its cache to transfer and raw; end then records
 * the change stamp. Calls below the file system use look and raw, and drop the volume before
 * writing. Writes to a file leave its FAT and directory changes deferred until a close, flush or
 * drop, and a volume that cannot deliver them waits in parked_ under its diskette's identity.
 */
#include "dos/diskette/diskette_drive.h"

#include <algorithm>
#include <cstring>

namespace dos::diskette {

using fat12::DirEntry;
using fat12::Found;
using fat12::Name11;
using fat12::Node;

namespace {
constexpr int kRemount = -2;  // mount(): the hook answered Retry, look again

// RAII end of a drive operation: records the medium's change stamp, so a
// change by another program between operations is noticed.
struct OpEnd {
  // Called from the destructor, so each return after the guard is declared passes through it,
  // early error returns included.
  std::function<void()> f;
  ~OpEnd() { f(); }
};

// Used on the boot sector to tell a blank diskette; a formatted one has at least its BPB there.
bool all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// Both sector totals are copied as they stand. In a BPB the 32-bit one counts when the 16-bit one
// is zero.
void fill_bpb(DeviceParams& p, const fat12::Bpb& b) {
  p.bytes_per_sector = b.bytes_per_sector;
  p.sectors_per_cluster = b.sectors_per_cluster;
  p.reserved_sectors = b.reserved_sectors;
  p.fats = b.fats;
  p.root_entries = b.root_entries;
  p.total_sectors = b.total_sectors16;
  p.media = b.media;
  p.sectors_per_fat = b.sectors_per_fat;
  p.sectors_per_track = b.sectors_per_track;
  p.heads = b.heads;
  p.hidden_sectors = b.hidden_sectors;
  p.large_sectors = b.total_sectors32;
}
}  // namespace

DisketteDrive::DisketteDrive(char letter, std::unique_ptr<Medium> medium,
                             const std::string& drive_type, CriticalRaiser& raiser,
                             std::function<DateTime()> clock)
    : letter_(char(std::toupper(uint8_t(letter)))),
      medium_(std::move(medium)),
      type_(fat12::drive_type_by_name(drive_type)),
      raiser_(raiser),
      clock_(std::move(clock)) {
  // An unknown type name becomes 1.44M, so type_ can be used without a null test everywhere else.
  if (!type_) type_ = fat12::drive_type_by_name("1.44M");
  // io_ reaches transfer through this pointer, so the drive has to stay at its address.
  io_.d = this;
  const fat12::Geometry* g = fat12::geometry_by_name(type_->high);
  // Until set_device_params changes them, the defaults describe a diskette of the drive's high
  // capacity.
  fill_bpb(default_params_, fat12::Bpb::of(*g));
  default_params_.device_type = type_->device_type;
  default_params_.device_attributes = 0x0002;  // removable, change line
  default_params_.cylinders = type_->cylinders;
  default_params_.media_type = 0;
}

DisketteDrive::~DisketteDrive() {
  if (!vol_ || !vol_->has_deferred()) return;
  // The identity has to be fresh: deferred writes go out only if the diskette they belong to is
  // still in the drive.
  medium_->refresh();
  if (medium_->present() && medium_->identity() == vol_id_) write_deferred();
}

// ---------------------------------------------------------------- sector cache

bool DisketteDrive::SectorCache::get(uint32_t first, uint32_t count, uint8_t* buf) const {
  if (count == 0 || count > kLargest) return false;
  // All or nothing: the run is checked in full before the first copy, so a miss leaves buf
  // untouched and the caller reads the whole run from the medium.
  for (uint32_t i = 0; i < count; ++i)
    if (!sectors_.count(first + i)) return false;
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(buf + size_t(i) * fat12::kSectorSize, sectors_.at(first + i).data(),
                fat12::kSectorSize);
  return true;
}

void DisketteDrive::SectorCache::put(uint32_t first, uint32_t count, const uint8_t* buf) {
  // A long run is not kept, but older copies of its sectors must go, or get would return the old
  // contents after a write.
  if (count > kLargest) return forget(first, count);
  for (uint32_t i = 0; i < count; ++i) {
    auto [it, added] = sectors_.try_emplace(first + i);
    std::memcpy(it->second.data(), buf + size_t(i) * fat12::kSectorSize, fat12::kSectorSize);
    // A sector already cached is refreshed in place and keeps its turn in order_, so the sector
    // added first leaves first, however often it is used.
    if (!added) continue;
    order_.push_back(first + i);
    if (order_.size() > kSectors) {
      sectors_.erase(order_.front());
      order_.pop_front();
    }
  }
}

void DisketteDrive::SectorCache::forget(uint32_t first, uint32_t count) {
  if (sectors_.empty()) return;
  // lower_bound ensures it->first >= first, and comparing the difference avoids first + count,
  // which could overflow. With first 10 and count 3 the loop removes 10, 11 and 12 and stops at
  // 13, since 13 - 10 is not below 3. order_ has to lose the same sectors, or put would later
  // evict by stale numbers.
  for (auto it = sectors_.lower_bound(first); it != sectors_.end() && it->first - first < count;) {
    order_.erase(std::find(order_.begin(), order_.end(), it->first));
    it = sectors_.erase(it);
  }
}

int DisketteDrive::Io::read(uint32_t first, uint32_t count, uint8_t* buf) {
  // A hit never reaches the medium checks in transfer. Old contents are kept out by begin, look
  // and drop, which clear the cache.
  if (cache.get(first, count, buf)) return kOk;
  int rc = d->transfer(false, first, count, buf);
  if (rc == kOk) cache.put(first, count, buf);
  return rc;
}

int DisketteDrive::Io::write(uint32_t first, uint32_t count, const uint8_t* buf) {
  // transfer has one buffer parameter for both directions, hence the cast; when writing, the
  // buffer is only read. The medium is written before the cache, which so never holds data the
  // diskette has refused.
  int rc = d->transfer(true, first, count, const_cast<uint8_t*>(buf));
  if (rc == kOk)
    cache.put(first, count, buf);
  else
    cache.forget(first, count);  // what the sectors now hold is not known
  return rc;
}

// ---------------------------------------------------------------- media access

int DisketteDrive::critical(int rc, bool writing) {
  CriticalError e;
  e.code = critical_code(rc);
  // Drives count from 0: A is 0, B is 1.
  e.drive = uint8_t(letter_ - 'A');
  e.writing = writing;
  e.allow_retry = e.allow_fail = true;
  CriticalAnswer a = raiser_.raise(e);
  if (a == CriticalAnswer::Abort) base::terminate_program(base::exit_status::Abort);
  if (a == CriticalAnswer::Retry) {
    // The user may have changed the diskette before answering, so the next try must see the
    // present state.
    medium_->refresh();
    return kOk;
  }
  return rc;
}

// Lets go of the cached volume and its sectors. Writes it still owes are tried if its own diskette
// is in the drive; if some remain, the volume moves to parked_, where begin finds it when that
// diskette returns.
void DisketteDrive::drop() {
  io_.cache.clear();
  if (vol_ && vol_->has_deferred()) {
    if (medium_->present() && medium_->identity() == vol_id_) write_deferred();
    if (vol_->has_deferred()) parked_[vol_id_] = std::move(vol_);
  }
  vol_.reset();
  vol_id_.clear();
}

// The deferred writes of the cached volume, onto its own diskette, without
// asking the user about errors; what fails stays deferred.
int DisketteDrive::write_deferred() {
  // transfer refuses a medium whose identity is not cur_id_, so that is set to the volume's own
  // for the flush. Both values are put back afterwards, because begin can come here through drop
  // in the middle of an operation.
  const std::string id = cur_id_;
  const bool was_quiet = quiet_;
  cur_id_ = vol_id_;
  quiet_ = true;
  int rc = vol_->flush_deferred();
  quiet_ = was_quiet;
  cur_id_ = id;
  return rc;
}

void DisketteDrive::flush() {
  // The deferred FAT and directory entries must be on the medium before it is synced.
  write_out();
  medium_->sync();
}

void DisketteDrive::write_out() {
  if (vol_ && vol_->has_deferred()) {
    medium_->refresh();
    if (medium_->present() && medium_->identity() == vol_id_) write_deferred();
  }
}

const fat12::Geometry* DisketteDrive::media_geometry() const {
  return fat12::geometry_by_size(medium_->size());
}

// One attempt without retry, identity check or question to the user; transfer adds those. The
// tests run in the order range, write protection, bad tracks, so the first that applies decides
// the error.
int DisketteDrive::raw(bool writing, uint32_t first, uint32_t count, uint8_t* buf) {
  // Added in 64 bits, so a first sector near the 32-bit limit cannot wrap round into the valid
  // range.
  if (uint64_t(first) + count > medium_->size() / fat12::kSectorSize) return kSectorNotFound;
  if (writing && medium_->write_protected()) return kWriteProtect;
  // Tests each track the run touches. With 18 sectors per track, sectors 17 and 18 lie on tracks
  // 17 / 18 = 0 and 18 / 18 = 1, so both are looked up. A count of 0 is left out because first +
  // count - 1 would then name a sector outside the run.
  if (const fat12::Geometry* g = media_geometry(); g && count)
    for (uint32_t t = first / g->sectors_per_track; t <= (first + count - 1) / g->sectors_per_track;
         ++t)
      if (medium_->bad_track(t)) return writing ? kWriteFault : kReadFault;
  if (!buf) return kOk;  // only a check
  if (trace_) trace_(writing, first, count);
  uint64_t off = uint64_t(first) * fat12::kSectorSize;
  uint32_t len = count * fat12::kSectorSize;
  return writing ? medium_->write(off, len, buf) : medium_->read(off, len, buf);
}

// Repeats raw until it succeeds or the user answers Fail. Presence and identity are checked again
// on each round, since a Retry may follow a swap. With quiet_ set the first error is returned and
// nobody is asked.
int DisketteDrive::transfer(bool writing, uint32_t first, uint32_t count, uint8_t* buf) {
  for (;;) {
    int rc;
    if (!medium_->present())
      rc = kNotReady;
    else if (medium_->identity() != cur_id_)
      rc = kInvalidDiskChange;  // never write one diskette's data on another
    else
      rc = raw(writing, first, count, buf);
    if (rc == kOk) return kOk;
    if (quiet_) return rc;
    if (int f = critical(rc, writing)) return f;
  }
}

int DisketteDrive::mount() {
  uint8_t boot[fat12::kSectorSize];
  // transfer has already put its errors to the user, so they are passed on as they are.
  if (int rc = transfer(false, 0, 1, boot)) return rc;
  fat12::Layout l;
  int bad = kOk;
  // A blank (all-zero) diskette reads as DOS reads an unformatted one:
  // "General failure"; so does a density the drive cannot read.
  // The medium's format is told by its size; on a device of another size
  // (a drive that reports more than the diskette holds) by its volume.
  const fat12::Geometry* g = media_geometry();
  if (all_zero(boot, sizeof boot) || (g && !type_->accepts(*g)))
    bad = kGeneralFailure;
  else
    bad = fat12::check_boot_sector(
        boot, uint32_t(std::min<uint64_t>(medium_->size() / 512, 0xFFFFFFFF)), l);
  // The size named no format, so the density is judged by the volume's own sector counts. A volume
  // that matches no known format is let through.
  if (bad == kOk && !g) {
    g = fat12::geometry_by_sectors(l.total_sectors, l.bpb.sectors_per_track);
    if (g && !type_->accepts(*g)) bad = kGeneralFailure;
  }
  // After Retry the diskette may be another one, so begin has to start again with its identity
  // instead of reading this boot sector once more.
  if (bad) {
    if (int f = critical(bad, false)) return f;
    return kRemount;
  }
  // Built aside and installed only once its FAT is loaded, so a failed load leaves vol_ empty and
  // the next operation mounts again.
  auto v = std::make_unique<fat12::Volume>(io_, l);
  if (int rc = v->load_fat()) return rc;
  vol_ = std::move(v);
  vol_id_ = cur_id_;
  vol_stamp_ = medium_->stamp();
  // Kept for medium_differs, which compares it with the boot sector found later.
  vol_boot_.assign(boot, boot + sizeof boot);
  return kOk;
}

// A medium under the same identity as the cached volume's (a real drive
// holding a copy of the diskette, or one formatted in the same run) is
// another diskette when its boot sector or first FAT differs from what the
// drive keeps; all the drive keeps of a volume follows from those two.
bool DisketteDrive::medium_differs() {
  const fat12::Layout& l = vol_->layout();
  const std::vector<uint8_t>& fat = vol_->fat_bytes();
  // Room for everything from sector 0 to the end of the first FAT, read in one go. With the FAT at
  // sector 1 and 9 sectors long that is 10 sectors, 5120 bytes, with the FAT starting at byte 512.
  std::vector<uint8_t> now(size_t(l.fat_start) * fat12::kSectorSize + fat.size());
  // raw instead of transfer, so that neither the cache nor a question to the user comes into this
  // check.
  if (raw(false, 0, uint32_t(now.size() / fat12::kSectorSize), now.data()) != kOk)
    return false;  // unreadable: the operation meets the error itself
  return !std::equal(vol_boot_.begin(), vol_boot_.end(), now.begin()) ||
         !std::equal(fat.begin(), fat.end(), now.begin() + long(l.fat_start) * fat12::kSectorSize);
}

// Opens an operation. On kOk a medium is present, cur_id_ names it, vol_ is its mounted volume
// and, for writing, it is not write-protected. want is the identity of the diskette a handle was
// opened on; another diskette is then an invalid disk change. A Retry goes back to the top,
// because each earlier finding may have changed.
int DisketteDrive::begin(bool writing, const std::string* want) {
  for (;;) {
    // While files are open only a swap of the diskette is looked for, and
    // cheaply; changes by another program are looked for between files.
    const bool quick = vol_ && !files_.empty();
    if (quick) {
      medium_->glance();
    } else {
      medium_->refresh();
      io_.cache.clear();  // between files every sector is read from the medium again
    }
    std::string id = medium_->identity();
    if (id != seen_id_) {
      // The permission to access a blank diskette belongs to one medium and ends when it is
      // swapped.
      access_flag_ = false;  // a new medium
      seen_id_ = id;
    }
    // A new stamp under the same identity means that the contents changed since the last
    // operation, so the cached FAT can no longer be relied on. drop gets a chance to save deferred
    // writes first.
    if (vol_ && (id != vol_id_ || (!quick && medium_->stamp() != vol_stamp_)))
      drop();  // disk change
    else if (vol_ && !quick && medium_->real_drive() && !vol_->has_deferred() && medium_differs())
      drop();  // another diskette of the same identity
    int rc = kOk;
    if (!medium_->present())
      rc = kNotReady;
    else if (want && id != *want)
      rc = kInvalidDiskChange;
    if (rc) {
      if (int f = critical(rc, writing)) return f;
      continue;
    }
    cur_id_ = id;
    // A parked volume comes before a mount, because its FAT holds changes the diskette does not
    // have yet and a fresh load would lose them.
    if (auto p = parked_.find(id); !vol_ && p != parked_.end()) {
      vol_ = std::move(p->second);  // back with the writes it still owes
      parked_.erase(p);
      vol_id_ = id;
      vol_stamp_ = medium_->stamp();
    }
    if (!vol_) {
      rc = mount();
      if (rc == kRemount) continue;
      if (rc) return rc;
    }
    // Tested last, so a missing, wrong or unreadable diskette is reported before its write
    // protection.
    if (writing && medium_->write_protected()) {
      if (int f = critical(kWriteProtect, true)) return f;
      continue;
    }
    return kOk;
  }
}

// Takes in the stamp left by the drive's own writes, which the next begin would otherwise see as a
// change by another program. With files open begin does not compare stamps, so none is recorded
// until the last file is closed.
void DisketteDrive::end() {
  if (vol_ && files_.empty()) vol_stamp_ = medium_->stamp();
}

// Runs a change to the volume and undoes the cached FAT if it fails. After a failure vol_ may be
// null, so callers must return without touching it. Nodes are not restored here; callers that
// change one keep their own backup.
int DisketteDrive::modify(const std::function<int()>& op) {
  const bool deferred = vol_->has_deferred();
  // The copy is made only when deferred writes exist, since without them the FAT can be read again
  // from the diskette.
  fat12::Volume::FatCopy before = deferred ? vol_->fat_copy() : fat12::Volume::FatCopy{};
  int rc = op();
  // A failure may leave the cached FAT ahead of the diskette: read it again,
  // or, while it holds deferred writes, put it back as it was.
  if (rc != kOk) {
    if (deferred)
      vol_->restore_fat(std::move(before), true);
    else
      drop();
  }
  return rc;
}

void DisketteDrive::stamp_now(uint16_t& date, uint16_t& time) const {
  DateTime t = clock_ ? clock_() : DateTime{};
  // A DOS date cannot express a year before 1980, so such a clock counts as none and the default
  // DateTime is used.
  if (t.year < 1980) t = DateTime{};
  pack_date_time(t, date, time);
}

DisketteDrive::Handle* DisketteDrive::handle(int file) {
  auto it = files_.find(file);
  return it == files_.end() ? nullptr : &it->second;
}

// Names a directory entry by diskette, directory cluster and position: "X#0:5" is entry 5 of the
// root of diskette X. The identity keeps equal positions on two diskettes apart.
static std::string node_key(const std::string& id, uint16_t dir, uint32_t index) {
  return id + "#" + std::to_string(dir) + ":" + std::to_string(index);
}

// Handles on the same entry share one Node, so a write through one changes the size and time the
// others see. nodes_ holds weak pointers and does not keep a file open by itself, which is what
// is_open relies on.
std::shared_ptr<Node> DisketteDrive::node_for(const Found& f) {
  std::string key = node_key(cur_id_, f.dir, f.index);
  if (auto n = nodes_[key].lock()) return n;
  auto n = std::make_shared<Node>();
  n->dir = f.dir;
  n->index = f.index;
  n->first = f.entry.cluster();
  n->size = f.entry.size();
  n->attrib = f.entry.attrib();
  n->date = f.entry.date();
  n->time = f.entry.time();
  nodes_[key] = n;
  return n;
}

bool DisketteDrive::is_open(const Found& f) {
  auto it = nodes_.find(node_key(cur_id_, f.dir, f.index));
  // An expired node can stay in the map until close clears it out, so finding the key is not
  // enough.
  return it != nodes_.end() && !it->second.expired();
}

int DisketteDrive::erase(uint16_t dir, uint32_t index) {
  DirEntry e;
  bool past_end = false;
  if (int rc = vol_->read_entry(dir, index, e, past_end)) return rc;
  // 0xE5 in the first byte marks a free entry in FAT. The cluster chain is not touched here:
  // remove and remove_dir free it before, and rename has given it to a new entry.
  e.raw[0] = 0xE5;
  if (int rc = vol_->write_entry(dir, index, e)) return rc;
  // Long-name parts in front of the entry go with it.
  for (uint32_t i = index; i-- > 0;) {
    // Goes backwards from the entry down to index 0 and stops at the first one that is not a live
    // long-name part, so the neighbours of other files stay.
    if (int rc = vol_->read_entry(dir, i, e, past_end)) return rc;
    if (!e.is_long_name() || e.is_free()) break;
    e.raw[0] = 0xE5;
    if (int rc = vol_->write_entry(dir, i, e)) return rc;
  }
  return kOk;
}

// ---------------------------------------------------------------- handles

int DisketteDrive::create(const std::string& path, uint8_t attrib, bool must_be_new, int& file) {
  if (attrib & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true)) return rc;
  uint16_t dir = 0;
  Name11 name;
  if (int rc = vol_->parent_of(path, dir, name)) return rc;
  Found f;
  // The code picks the path below: kOk reuses the file found, kFileNotFound makes a new entry, and
  // other codes are errors.
  int rc = vol_->find_in(dir, name, f);
  uint8_t a =
      uint8_t((attrib & (attr::kReadOnly | attr::kHidden | attr::kSystem)) | attr::kArchive);
  std::shared_ptr<Node> n;
  if (rc == kOk) {
    if (f.entry.attrib() & attr::kDirectory) return kAccessDenied;
    if (must_be_new) return kFileExists;
    if (f.entry.attrib() & attr::kReadOnly) return kAccessDenied;
    n = node_for(f);
    // Other handles may share this node, so a failed truncation has to give them back the old size
    // and chain.
    Node backup = *n;
    rc = modify([&] {
      n->attrib = a;
      stamp_now(n->date, n->time);
      int r = vol_->resize(*n, 0);
      return r ? r : vol_->store(*n);
    });
    if (rc) {
      *n = backup;
      return rc;
    }
  } else if (rc == kFileNotFound) {
    Found nf;
    rc = modify([&] {
      // Sets nf.index, which together with nf.dir lets node_for find the new entry after the
      // write.
      if (int r = vol_->free_slot(dir, nf.index)) return r;
      nf.dir = dir;
      nf.entry.set_name(name);
      nf.entry.set_attrib(a);
      uint16_t d, t;
      stamp_now(d, t);
      nf.entry.set_stamp(d, t);
      return vol_->write_entry(dir, nf.index, nf.entry);
    });
    if (rc) return rc;
    n = node_for(nf);
  } else {
    return rc;
  }
  Handle h;
  h.node = n;
  h.id = cur_id_;
  // Holds even for a file created read-only: the attribute is tested by a later open, not by this
  // handle.
  h.mode = OpenMode::ReadWrite;
  // Numbers count up and are not handed out again after a close, so a stale one does not reach a
  // newer file.
  file = next_file_++;
  files_[file] = h;
  return kOk;
}

int DisketteDrive::open(const std::string& path, OpenMode mode, int& file) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(false)) return rc;
  Found f;
  if (int rc = vol_->lookup(path, f)) return rc;
  if (f.is_dir()) return kAccessDenied;
  // A read-only file can be opened only in a mode that cannot write.
  if (mode != OpenMode::Read && (f.entry.attrib() & attr::kReadOnly)) return kAccessDenied;
  Handle h;
  h.node = node_for(f);
  h.id = cur_id_;
  h.mode = mode;
  file = next_file_++;
  files_[file] = h;
  return kOk;
}

int DisketteDrive::read(int file, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  if (h->mode == OpenMode::Write) return kAccessDenied;
  // At or beyond the end the answer is kOk with got 0, the DOS sign for end of file, and the
  // medium is not needed.
  if (h->pos >= h->node->size || count == 0) return kOk;
  OpEnd done{[this] { end(); }};
  // Passing the handle's identity makes begin ask for the diskette the file was opened on.
  if (int rc = begin(false, &h->id)) return rc;
  int rc = vol_->read(*h->node, h->pos, static_cast<uint8_t*>(buf), count, got);
  // Moves by what was really read, also when an error cut the read short.
  h->pos += got;
  return rc;
}

int DisketteDrive::write(int file, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  if (h->mode == OpenMode::Read) return kAccessDenied;
  // A DOS write of zero bytes sets the file's length to the current position.
  if (count == 0) return truncate(file);
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true, &h->id)) return rc;
  Node& n = *h->node;
  Node backup = n;
  // Taken before write_data, which may add clusters to the cached FAT. Together with the node
  // backup it lets a failed write be undone without reading the diskette.
  fat12::Volume::FatCopy fat = vol_->fat_copy();
  // The FAT and the entry are written at the close; the errors writing
  // them now would meet are met now.
  int rc = vol_->write_data(n, h->pos, static_cast<const uint8_t*>(buf), count, written);
  if (rc == kOk) {
    n.attrib |= attr::kArchive;
    if (!h->time_set) stamp_now(n.date, n.time);
    rc = vol_->check_deferred(n);
  }
  // A failed write counts as no write: size, chain and time return to their old values, written is
  // 0 and the position stays.
  if (rc) {
    n = backup;
    written = 0;
    vol_->restore_fat(std::move(fat), false);
    return rc;
  }
  // Tells close that this handle has something to flush. It is set only after the checks have
  // passed.
  h->deferred = true;
  vol_->defer_store(h->node);
  h->pos += written;
  return kOk;
}

int DisketteDrive::seek(int file, int32_t offset, Whence whence, uint32_t& pos) {
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  // Worked out in 64 bits, so a result outside 0 to 4294967295 is noticed instead of wrapping. An
  // offset of -1 means 4294967295 from the start but one byte back from the current position. A
  // position beyond the end is allowed, and the medium is not touched.
  int64_t np = whence == Whence::Start
                   ? int64_t(uint32_t(offset))  // DOS takes method 0 as unsigned
               : whence == Whence::Current ? int64_t(h->pos) + offset
                                           : int64_t(h->node->size) + offset;
  if (np < 0 || np > int64_t(UINT32_MAX)) return kInvalidFunction;
  h->pos = uint32_t(np);
  pos = h->pos;
  return kOk;
}

// Makes the length equal to the position, whether that shortens or extends the file. Unlike write,
// it stores the directory entry at once.
int DisketteDrive::truncate(int file) {
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  if (h->mode == OpenMode::Read) return kAccessDenied;
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true, &h->id)) return rc;
  Node& n = *h->node;
  Node backup = n;
  int rc = modify([&] {
    if (int r = vol_->resize(n, h->pos)) return r;
    n.attrib |= attr::kArchive;
    if (!h->time_set) stamp_now(n.date, n.time);
    return vol_->store(n);
  });
  if (rc) n = backup;
  return rc;
}

int DisketteDrive::close(int file) {
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  int rc = kOk;
  if (h->deferred) {
    // Only a handle that has written needs its diskette back; closing another one asks for
    // nothing.
    rc = begin(true, &h->id);
    if (rc == kOk) rc = vol_->flush_deferred();  // what fails stays deferred
    // A written file is on the diskette for good once closed, as DOS
    // writes its buffers out at the close.
    if (rc == kOk) medium_->sync();
  }
  // The handle goes even if the flush failed; the caller learns that from rc. Expired nodes are
  // cleared only after this, since the handle may have been the last to hold its node.
  files_.erase(file);
  for (auto it = nodes_.begin(); it != nodes_.end();)
    it = it->second.expired() ? nodes_.erase(it) : std::next(it);
  // Called directly instead of through a guard: it records the stamp only when files_ is empty, so
  // the handle has to be gone first.
  end();
  return rc;
}

int DisketteDrive::get_file_time(int file, uint16_t& date, uint16_t& time) {
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  // Taken from the node, so the time of a write that is still deferred already shows.
  date = h->node->date;
  time = h->node->time;
  return kOk;
}

int DisketteDrive::set_file_time(int file, uint16_t date, uint16_t time) {
  Handle* h = handle(file);
  if (!h) return kInvalidHandle;
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true, &h->id)) return rc;
  Node& n = *h->node;
  Node backup = n;
  n.date = date;
  n.time = time;
  int rc = modify([&] { return vol_->store(n); });
  if (rc)
    n = backup;
  else
    h->time_set = true;  // later writes keep the stamp, as DOS does
  return rc;
}

// ---------------------------------------------------------------- names

int DisketteDrive::remove(const std::string& path) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true)) return rc;
  Found f;
  if (int rc = vol_->lookup(path, f)) return rc;
  if (f.is_dir() || (f.entry.attrib() & attr::kReadOnly)) return kAccessDenied;
  // Freeing the clusters of an open file would let its handle write into
  // clusters that other files get.
  if (is_open(f)) return kAccessDenied;
  return modify([&] {
    (void)vol_->free_chain(f.entry.cluster());  // a damaged chain is freed as far as it goes
    // The freed chain is written out before the entry is erased; an error in either step makes
    // modify undo the cached FAT.
    if (int r = vol_->flush_fat()) return r;
    return erase(f.dir, f.index);
  });
}

int DisketteDrive::rename(const std::string& from, const std::string& to) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true)) return rc;
  Found src;
  if (int rc = vol_->lookup(from, src)) return rc;
  if (src.root) return kAccessDenied;
  uint16_t tdir = 0;
  Name11 tname;
  if (int rc = vol_->parent_of(to, tdir, tname)) return rc;
  Found t;
  // Here kFileNotFound is the wanted answer, because DOS does not rename over an existing name.
  int rc = vol_->find_in(tdir, tname, t);
  if (rc == kOk) return kAccessDenied;
  if (rc != kFileNotFound) return rc;
  // An open file's node remembers its directory and index. Moving the entry would make a later
  // store write to the old place.
  if (is_open(src)) return kAccessDenied;
  // DOS renames a directory only within its own parent.
  if (src.is_dir() && tdir != src.dir) return kAccessDenied;
  // Such an entry points at the directory it stands in, as "." does.
  if (src.is_dir() && src.entry.cluster() == tdir) return kAccessDenied;
  return modify([&] {
    // The copy keeps cluster, size and time, so a rename moves no file data.
    DirEntry e = src.entry;
    e.set_name(tname);
    if (tdir == src.dir) {
      if (int r = vol_->write_entry(src.dir, src.index, e)) return r;
      // Long-name parts in front no longer fit the short name.
      DirEntry l;
      bool past_end = false;
      for (uint32_t i = src.index; i-- > 0;) {
        if (int r = vol_->read_entry(src.dir, i, l, past_end)) return r;
        if (!l.is_long_name() || l.is_free()) break;
        l.raw[0] = 0xE5;
        if (int r = vol_->write_entry(src.dir, i, l)) return r;
      }
      return kOk;
    }
    // Between directories the new entry is written before the old one is erased, so an error on
    // the way does not leave the file without an entry.
    uint32_t idx = 0;
    if (int r = vol_->free_slot(tdir, idx)) return r;
    if (int r = vol_->write_entry(tdir, idx, e)) return r;
    return erase(src.dir, src.index);
  });
}

int DisketteDrive::get_attrib(const std::string& path, uint8_t& attrib) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(false)) return rc;
  Found f;
  if (int rc = vol_->lookup(path, f)) return rc;
  // The root has no directory entry of its own, so it is reported as a plain directory.
  attrib = f.root ? attr::kDirectory : f.entry.attrib();
  return kOk;
}

int DisketteDrive::set_attrib(const std::string& path, uint8_t attrib) {
  if (attrib & (attr::kVolume | attr::kDirectory)) return kAccessDenied;
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true)) return rc;
  Found f;
  if (int rc = vol_->lookup(path, f)) return rc;
  if (f.root) return kAccessDenied;
  // The directory bit is taken from the entry: callers can neither set nor clear it.
  uint8_t a =
      uint8_t((attrib & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive)) |
              (f.entry.attrib() & attr::kDirectory));
  f.entry.set_attrib(a);
  int rc = modify([&] { return vol_->write_entry(f.dir, f.index, f.entry); });
  // An open node has its own copy of the attributes and would write the old ones back at its next
  // store.
  if (rc == kOk && is_open(f)) node_for(f)->attrib = a;
  return rc;
}

int DisketteDrive::make_dir(const std::string& path) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true)) return rc;
  uint16_t dir = 0;
  Name11 name;
  if (int rc = vol_->parent_of(path, dir, name)) return rc;
  Found f;
  int rc = vol_->find_in(dir, name, f);
  // A file of that name is refused just like a directory.
  if (rc == kOk) return kAccessDenied;
  if (rc != kFileNotFound) return rc;
  uint16_t d, t;
  stamp_now(d, t);
  return modify([&] { return vol_->make_dir(dir, name, d, t); });
}

int DisketteDrive::remove_dir(const std::string& path) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(true)) return rc;
  Found f;
  int rc = vol_->lookup(path, f);
  // A missing directory is a wrong path here, not a missing file, and so is a name that belongs to
  // a file.
  if (rc == kFileNotFound) return kPathNotFound;
  if (rc) return rc;
  if (f.root) return kCurrentDirectory;
  if (!f.is_dir()) return kPathNotFound;
  if (f.entry.cluster() == 0) return kAccessDenied;  // damaged: would be the root
  bool empty = false;
  if (int r = vol_->dir_empty(f.entry.cluster(), empty)) return r;
  if (!empty) return kAccessDenied;
  return modify([&] {
    (void)vol_->free_chain(f.entry.cluster());  // as far as it goes, as for files
    if (int r = vol_->flush_fat()) return r;
    return erase(f.dir, f.index);
  });
}

bool DisketteDrive::is_dir(const std::string& path) {
  OpEnd done{[this] { end(); }};
  // An error counts as "no", including one the user answered with Fail.
  if (begin(false)) return false;
  Found f;
  return vol_->lookup(path, f) == kOk && f.is_dir();
}

// Returns one match per call. s.next is the index of the entry to look at first, so a search
// starts at 0 and goes on when the caller passes the same FindData again.
int DisketteDrive::find(FindData& out) {
  FindData::Search& s = out.search;
  OpEnd done{[this] { end(); }};
  if (int rc = begin(false)) return rc;
  Found d;
  int rc = vol_->lookup(s.dir, d);
  if (rc == kFileNotFound || (rc == kOk && !d.is_dir())) return kPathNotFound;
  if (rc) return rc;
  uint16_t dir = d.dir_cluster();
  // Compared for equality: with other bits beside kVolume the search is an ordinary one and shows
  // no label.
  const bool label_only = s.attrib == attr::kVolume;
  DirEntry e;
  for (uint32_t i = s.next;; ++i) {
    bool past_end = false;
    if (int r = vol_->read_entry(dir, i, e, past_end)) return r;
    // In FAT an end mark means that no entry after it was ever used, so the rest of the directory
    // need not be read.
    if (past_end || e.is_end()) return kNoMoreFiles;
    if (e.is_free() || e.is_long_name()) continue;
    uint8_t a = e.attrib();
    std::string name;
    if (a & attr::kVolume) {
      // The label is seen only by a search for labels alone, as in DOS.
      if (!label_only || dir != 0) continue;
      std::string l(e.raw.begin(), e.raw.begin() + 11);
      if (std::any_of(l.begin(), l.end(),
                      [](char c) { return uint8_t(c) < 0x20 || std::strchr("\\/:*?.", c); }))
        continue;
      // A label is 11 plain bytes but is returned like an 8.3 name: "BACKUPDISK1" becomes
      // BACKUPDI.SK1, and a label padded with blanks loses them.
      std::string base = l.substr(0, 8), ext = l.substr(8);
      while (!base.empty() && base.back() == ' ') base.pop_back();
      while (!ext.empty() && ext.back() == ' ') ext.pop_back();
      name = ext.empty() ? base : base + "." + ext;
    } else {
      if (label_only) continue;
      // "." and ".." exist only below the root and are compared with their blank-padded 11 bytes;
      // other names starting with a dot are skipped.
      if (dir != 0 && (a & attr::kDirectory) && e.raw[0] == '.') {
        Name11 n = e.name();
        if (std::string(n.begin(), n.end()) == ".          ")
          name = ".";
        else if (std::string(n.begin(), n.end()) == "..         ")
          name = "..";
        else
          continue;
      } else {
        Name11 n;
        if (!fat12::visible_name(e, n)) continue;
        name = fat12::name11_to_string(n);
      }
      // Hides an entry that has a hidden, system or directory bit the search did not ask for.
      // Read-only and archive bits hide nothing.
      if (a & (attr::kHidden | attr::kSystem | attr::kDirectory) & ~s.attrib) continue;
    }
    if (!match_83(s.pattern, name)) continue;
    out.name = name;
    out.attrib = a;
    out.time = e.time();
    out.date = e.date();
    out.size = (a & (attr::kDirectory | attr::kVolume)) ? 0 : e.size();
    out.too_large = false;
    // Erasing marks an entry free without moving the others, so a caller may delete the file just
    // found and go on from here.
    s.next = i + 1;
    s.last = name;
    return kOk;
  }
}

int DisketteDrive::free_space(DiskFree& out) {
  OpEnd done{[this] { end(); }};
  if (int rc = begin(false)) return rc;
  const fat12::Layout& l = vol_->layout();
  out.sectors_per_cluster = l.bpb.sectors_per_cluster;
  out.bytes_per_sector = uint16_t(fat12::kSectorSize);
  // FAT12 has fewer than 4085 clusters, so 16 bits are enough.
  out.total_clusters = uint16_t(l.clusters);
  out.free_clusters = uint16_t(vol_->free_clusters());
  return kOk;
}

// ---------------------------------------------------------------- IOCTL and absolute sectors

bool DisketteDrive::unformatted() {
  uint8_t boot[fat12::kSectorSize];
  // A sector that cannot be read does not count as blank; the caller's own raw call then reports
  // the error.
  return raw(false, 0, 1, boot) == kOk && all_zero(boot, sizeof boot);
}

// Looks at the slot for the services that bypass the file system.
int DisketteDrive::look() {
  medium_->refresh();
  io_.cache.clear();
  std::string id = medium_->identity();
  if (id != seen_id_) {
    access_flag_ = false;
    seen_id_ = id;
  }
  if (vol_ && id != vol_id_) drop();
  return medium_->present() ? kOk : kNotReady;
}

int DisketteDrive::get_device_params(DeviceParams& out) {
  DeviceParams p = default_params_;
  p.special = out.special;
  // Bit 0 of special chooses the diskette in the drive instead of the defaults.
  if (out.special & 1) {
    // The parameters of the diskette in the drive.
    if (int rc = look()) return rc;
    uint8_t boot[fat12::kSectorSize];
    if (int rc = raw(false, 0, 1, boot)) return rc;
    if (all_zero(boot, sizeof boot)) return kGeneralFailure;
    fat12::Layout l;
    if (int rc = fat12::check_boot_sector(boot, uint32_t(medium_->size() / 512), l)) return rc;
    fill_bpb(p, l.bpb);
    // 0 stands for the high capacity or a drive with only one, 1 for the lower density: a 360K
    // diskette in a 1.2M drive gives 1.
    p.media_type = std::string_view(type_->high) == std::string_view(type_->low) ? 0
                   : l.bpb.total_sectors() == fat12::geometry_by_name(type_->high)->total_sectors
                       ? 0
                       : 1;
  }
  out = p;
  return kOk;
}

int DisketteDrive::set_device_params(const DeviceParams& in) {
  const fat12::Geometry* g = fat12::geometry_by_sectors(in.total_sectors, in.sectors_per_track);
  // Bit 1 of special sets the track layout alone, so the other fields are not checked.
  bool layout_only = in.special & 2;
  if (!layout_only && (in.bytes_per_sector != fat12::kSectorSize || !g || !type_->accepts(*g) ||
                       in.heads != g->heads))
    return kInvalidFunction;
  if (!in.track_layout.empty()) {
    uint16_t spt = g ? g->sectors_per_track : default_params_.sectors_per_track;
    if (in.track_layout.size() != spt) return kInvalidFunction;
    std::vector<bool> seen(spt + 1u, false);
    // The list has as many entries as the track has sectors, and no number may repeat or leave 1
    // to spt, so passing means that each sector occurs exactly once.
    for (const auto& s : in.track_layout) {
      if (s.size != fat12::kSectorSize || s.number == 0 || s.number > spt || seen[s.number])
        return kInvalidFunction;
      seen[s.number] = true;
    }
  }
  if (layout_only) {
    default_params_.track_layout = in.track_layout;
    return kOk;
  }
  // Bit 0 of special applies to the next formatting only: the geometry is set aside for
  // format_track and the other defaults stay.
  if (in.special & 1) {
    format_geometry_ = g;  // the diskette is formatted with these
    if (!in.track_layout.empty()) default_params_.track_layout = in.track_layout;
    return kOk;
  }
  DeviceParams p = in;
  // Type, cylinders and attributes belong to the drive itself, so the caller's values for them are
  // replaced.
  p.device_type = type_->device_type;
  p.cylinders = type_->cylinders;
  p.device_attributes = default_params_.device_attributes;
  if (p.track_layout.empty()) p.track_layout = default_params_.track_layout;
  default_params_ = p;
  format_geometry_ = nullptr;
  return kOk;
}

int DisketteDrive::format_track(uint16_t head, uint16_t cylinder) {
  if (int rc = look()) return rc;
  if (medium_->write_protected()) return kWriteProtect;
  // The geometry set by set_device_params comes first, then the one the medium's size shows, then
  // the drive's high capacity if that is unknown or not accepted.
  const fat12::Geometry* g = format_geometry_;
  if (!g) g = media_geometry();
  if (!g || !type_->accepts(*g)) g = fat12::geometry_by_name(type_->high);
  if (head >= g->heads || cylinder >= g->cylinders()) return kSectorNotFound;
  drop();
  // drop may have parked a volume that still owes writes. If it stayed, begin would later put its
  // old FAT on the newly formatted diskette.
  parked_.erase(medium_->identity());
  // Another density: the whole diskette changes size and loses its contents.
  if (medium_->size() != g->bytes())
    if (int rc = medium_->resize(g->bytes())) return rc;
  // Sides alternate within a cylinder: cylinder 5, head 1 on two heads is track 11, which with 18
  // sectors per track starts at byte 11 * 9216 = 101376.
  uint32_t track = uint32_t(cylinder) * g->heads + head;
  if (medium_->bad_track(track)) return kWriteFault;
  std::vector<uint8_t> fill(size_t(g->sectors_per_track) * fat12::kSectorSize, 0xF6);
  return medium_->write(uint64_t(track) * fill.size(), uint32_t(fill.size()), fill.data());
}

int DisketteDrive::get_media_id(MediaId& out) {
  if (int rc = look()) return rc;
  uint8_t boot[fat12::kSectorSize];
  if (int rc = raw(false, 0, 1, boot)) return rc;
  if (all_zero(boot, sizeof boot) && !access_flag_) return kGeneralFailure;
  if (!fat12::has_extended_boot(boot)) return kUnknownMedia;
  // The serial number is stored low byte first: 78 56 34 12 reads as 0x12345678.
  out.serial = uint32_t(boot[39]) | uint32_t(boot[40]) << 8 | uint32_t(boot[41]) << 16 |
               uint32_t(boot[42]) << 24;
  out.label.assign(reinterpret_cast<const char*>(boot + 43), 11);
  out.fs_type.assign(reinterpret_cast<const char*>(boot + 54), 8);
  return kOk;
}

int DisketteDrive::set_media_id(const MediaId& in) {
  if (int rc = look()) return rc;
  if (medium_->write_protected()) return kWriteProtect;
  uint8_t boot[fat12::kSectorSize];
  if (int rc = raw(false, 0, 1, boot)) return rc;
  if (all_zero(boot, sizeof boot) && !access_flag_) return kGeneralFailure;
  if (!fat12::has_extended_boot(boot)) return kUnknownMedia;
  for (int i = 0; i < 4; ++i) boot[39 + i] = uint8_t(in.serial >> (8 * i));
  // Padded with blanks and then cut, so memcpy always has its full 11 bytes: "DISK" gets seven
  // blanks.
  std::string label = (in.label + std::string(11, ' ')).substr(0, 11);
  std::string fs = (in.fs_type + std::string(8, ' ')).substr(0, 8);
  std::memcpy(boot + 43, label.data(), 11);
  std::memcpy(boot + 54, fs.data(), 8);
  // The cached volume was mounted with the old boot sector, so it has to go before the new one is
  // written.
  drop();
  parked_.erase(medium_->identity());
  return raw(true, 0, 1, boot);
}

int DisketteDrive::set_access_flag(bool allowed) {
  medium_->refresh();
  // Without this the next look would take the medium for a new one and clear the flag just set.
  seen_id_ = medium_->identity();
  access_flag_ = allowed;
  return kOk;
}

// Told as the mount tells it, by the medium's size, else by its boot sector.
std::string DisketteDrive::unreadable_format() {
  // Gives the name of a format this drive type does not accept, and "" for an empty drive, a blank
  // diskette, an unknown format or one the drive can read.
  if (look() != kOk) return {};
  const fat12::Geometry* g = media_geometry();
  uint8_t boot[fat12::kSectorSize];
  if (!g && raw(false, 0, 1, boot) == kOk && !all_zero(boot, sizeof boot)) {
    fat12::Layout l;
    if (fat12::check_boot_sector(
            boot, uint32_t(std::min<uint64_t>(medium_->size() / 512, 0xFFFFFFFF)), l) == kOk)
      g = fat12::geometry_by_sectors(l.total_sectors, l.bpb.sectors_per_track);
  }
  return g && !type_->accepts(*g) ? std::string(g->name) : std::string();
}

// A blank diskette has no sectors to read, whatever the access flag says:
// the flag lets a format write them.
int DisketteDrive::read_sectors(uint32_t first, uint16_t count, void* buf) {
  if (int rc = look()) return rc;
  // Without a buffer raw only checks, so a bad range or track is reported before the test for a
  // blank diskette.
  if (int rc = raw(false, first, count, nullptr)) return rc;
  if (unformatted()) return kGeneralFailure;
  return raw(false, first, count, static_cast<uint8_t*>(buf));
}

int DisketteDrive::write_sectors(uint32_t first, uint16_t count, const void* buf) {
  if (int rc = look()) return rc;
  if (medium_->write_protected()) return kWriteProtect;
  if (!access_flag_ && unformatted()) return kGeneralFailure;
  drop();  // the FAT or a directory may be among them
  // Writes that drop could not deliver are given up here, because delivering them later could
  // overwrite the sectors written now.
  parked_.erase(medium_->identity());
  return raw(true, first, count, static_cast<uint8_t*>(const_cast<void*>(buf)));
}

}  // namespace dos::diskette
