/*
 * Filters the file index into the work file DISK.FIL and gives access to its variable-length
 * records by number. GET_FILES writes the matching records and builds a sparse index of offsets;
 * sort reorders the file and builds that index again. RESTRETREC finds a record through the index
 * or the position after the last read, and the tag functions change one byte of it and keep the
 * totals in step. Reads share one block buffer, which has to be forgotten or patched whenever the
 * file changes.
 */
#include "restore/selection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "archive/name_match.h"
#include "base/text.h"
#include "base/text_format.h"
#include "catalog/file_index.h"
#include "dates/dates.h"
#include "dos/dos.h"
#include "housekeeping/remove.h"
#include "ui/boxes.h"

namespace restore {

using catalog::get_i16;
using catalog::get_i32;
using catalog::get_u16;
namespace fidx = catalog::fidx;

namespace {
// Key offsets count from the first byte after the length word.
constexpr int16_t D(size_t record_offset) { return int16_t(record_offset - 2); }

// Takes the text from `at` up to a zero byte, or up to `end` when the field is filled to its last
// byte and has no terminator.
std::string record_text(const catalog::FileRecord& buf, size_t at, size_t end) {
  size_t n = at;
  while (n < end && buf[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(buf.data() + at), n - at);
}
}  // namespace

// Lists the sort fields from most to least significant. The last number of a key is 1 for
// descending order, and a key with offset -1 ends the list.
std::vector<sort::SORTKEY> sort_keys(Order order) {
  using namespace sort;
  const SORTKEY name{D(fidx::kFilename), 13, kString, 0};
  const SORTKEY path{D(fidx::kPath), 100, kString, 0};
  const SORTKEY fdate{D(fidx::kFdate), 2, kUint16, 0}, fdate_down{D(fidx::kFdate), 2, kUint16, 1};
  const SORTKEY ftime{D(fidx::kFtime), 2, kUint16, 0}, ftime_down{D(fidx::kFtime), 2, kUint16, 1};
  const SORTKEY arcdate{D(fidx::kArcdate), 2, kUint16, 0},
      arcdate_down{D(fidx::kArcdate), 2, kUint16, 1};
  const SORTKEY arctime{D(fidx::kArctime), 2, kUint16, 0};
  const SORTKEY disk{D(fidx::kDisknbr), 2, kInt16, 0}, offset{D(fidx::kOffset), 4, kInt32, 0};
  const SORTKEY end{-1, 0, 0, 0};
  switch (order) {
    case Order::Name:
    case Order::MenuName:
      return {name, fdate_down, ftime_down, end};
    case Order::DirectoryName:
      // Dates ascend here, so among records of equal path and name the newest comes last;
      // tag_newest_copies depends on that.
      return {path, name, fdate, ftime, arcdate, arctime, end};
    case Order::MenuDirectory:
      return {path, name, fdate, ftime, end};
    case Order::MenuDate:
      return {fdate_down, name, end};
    case Order::MenuArcDate:
      return {arcdate_down, name, fdate_down, end};
    case Order::Volume:
    case Order::MenuVolume:
      // Records of one volume follow each other by rising offset, so a run that takes them in this
      // order moves forward through each volume.
      return {disk, offset, end};
  }
  return {end};
}

// Brings drive and path into the form that `wanted` compares. A drive in the path wins over the
// separate one: drive "D" with "c:\docs" gives drive C and path \DOCS\. An empty path becomes \,
// the root alone, while "*" stands for any path.
PathCriterion normalise_path(const std::string& drive, const std::string& path) {
  PathCriterion c;
  c.drive = base::upper(drive);
  std::string p = base::upper(path);
  if (p.size() >= 2 && p[1] == ':') {
    c.drive = std::string(1, p[0]);
    p.erase(0, 2);
  }
  if (!p.empty() && p.back() == '\\') p.pop_back();
  if (p == "*") {
    c.path.assign(1, '*');
    return c;
  }
  if (!p.empty() && p.back() == '*') {
    // A prefix of the record's path: \DO* selects \DOCS\ and \DOCS\SUB\ alike.
    c.subtree = true;
    p.pop_back();
  } else {
    p += '\\';
  }
  c.path = p;
  return c;
}

// Ends the program after the report, with or without an orderly exit installed. Callers go on as
// if the failed step had worked, so this must not return to them.
void Selection::fatal(const std::string& message) {
  ctx_.reporter.report(message);
  if (ctx_.svc.orderly_exit) ctx_.svc.orderly_exit();
  base::terminate_program(base::exit_status::Failure);
}

bool Selection::break_check() { return housekeeping::break_check(ctx_.program); }

namespace {
// The criteria of GET_FILES prepared once for the whole file index.
struct Filter {
  PathCriterion path;
  std::string pattern, text;  // upper case
  uint16_t today = 0;
  bool all = false;  // records marked deleted or expired too
};

// Whether a file index record goes into DISK.FIL: its deleted mark and
// expiry, the volume range, the name pattern, the group, the drive and
// path, the description text and the archive dates, in that order.
bool wanted(const Selection& s, const Filter& f, const catalog::FileRecord& rec) {
  // The length word does not count its own two bytes.
  const size_t len = get_u16(rec.data()) + 2u;
  const int16_t disk = get_i16(rec.data() + fidx::kDisknbr);
  const uint16_t expdt = get_u16(rec.data() + fidx::kExpdt);
  // An expiry date of 0 means that the file does not expire. A file that expires today is still
  // taken.
  if (!f.all && (rec[fidx::kRecflag] == 'D' || (expdt != 0 && expdt < f.today))) return false;
  if (s.start_volume > 0 && disk < s.start_volume) return false;
  if (s.end_volume > 0 && disk > s.end_volume) return false;
  const std::string name = record_text(rec, fidx::kFilename, fidx::kFilename + 13);
  if (archive::name_match(name, f.pattern) != 0) return false;
  // Group entries below 2 put no limit on the group.
  if (s.group_entry >= 2 && get_i32(rec.data() + fidx::kGroupid) != s.group_id) return false;
  const std::string rpath = len > fidx::kPath ? record_text(rec, fidx::kPath, len) : std::string();
  const PathCriterion& crit = f.path;
  // An empty drive or "*" accepts any drive. With a real drive letter, a record without a path is
  // turned down.
  if (!crit.drive.empty() && crit.drive != "*" &&
      (rpath.empty() || base::upper(rpath[0]) != crit.drive[0]))
    return false;
  if (crit.path != "*") {
    const std::string tail = rpath.size() >= 2 ? base::upper(rpath.substr(2)) : std::string();
    if (crit.subtree ? tail.compare(0, crit.path.size(), crit.path) != 0 : tail != crit.path)
      return false;
  }
  if (!f.text.empty()) {
    // The description follows the path's zero byte: after a path of 8 characters it starts 9 bytes
    // past kPath. A record that ends before that has an empty description and fails any text
    // criterion.
    const size_t desc_at = fidx::kPath + rpath.size() + 1;
    const std::string desc = desc_at < len ? record_text(rec, desc_at, len) : std::string();
    if (base::upper(desc).find(f.text) == std::string::npos) return false;
  }
  const uint16_t arcdate = get_u16(rec.data() + fidx::kArcdate);
  if (s.after_date != 0 && arcdate < s.after_date) return false;
  if (s.before_date != 0 && arcdate > s.before_date) return false;
  return true;
}
}  // namespace

// Tags the last record of each run of equal path and name, so DISK.FIL has to be in DirectoryName
// order first.
base::Result Selection::tag_newest_copies() {
  // The tags change record after record: the changes go into DISK.FIL
  // together once the walk ends (a program end on the way needs none).
  hold_tags();
  struct Held {
    // Drops the held tags on any way out of the function; after write_tags there is nothing left
    // to drop.
    Selection& s;
    ~Held() { s.held_tags_.reset(); }
  } held{*this};
  catalog::FILEINDX cur, nxt;
  if (count > 0) cur = record(0);
  for (int32_t i = 0; i < count; ++i) {
    if (i + 1 < count) {
      nxt = record(i + 1);
      if (nxt.path == cur.path &&
          catalog::text_of(nxt.filename) == catalog::text_of(cur.filename)) {
        // The tag moves along the copies of one file. With copies at 4, 5 and 6, step 4 tags 5 and
        // clears 4, step 5 tags 6 and clears 5, and step 6 finds its own tag already set.
        tag(i + 1);
        untag(i);
        cur = nxt;
        continue;
      }
      tag(i);
      cur = nxt;
    } else {
      tag(i);
    }
    // The next record starts a new file.
    if (break_check()) {
      // A stop keeps the tags set so far, so the file agrees with the totals. Breaks are polled
      // only between files, never between two copies of one.
      write_tags();
      return base::kStopped;
    }
  }
  write_tags();
  return base::kDone;
}

// Replaces DISK.FIL with the index records that pass `wanted`, then indexes it. Returns kStopped
// both when the user breaks off and when nothing matches; in neither case is an index built.
base::Result Selection::GET_FILES(const std::string& drive, const std::string& path,
                                  const std::string& pattern, const std::string& description) {
  dos::Dos& dos = ctx_.dos();
  catalog::Catalog& cat = ctx_.cat;
  ui::Toolkit& tk = ctx_.program.screen;
  const std::string work = cat.work_file();
  // The old handle and the offsets into the old file have to go before the file is removed and
  // created anew.
  close_work();
  free_index();
  (void)dos.remove(work);  // the create below truncates
  if (dos.create(work, 0, cat.diskfil) != 0) {
    cat.diskfil = -1;
    fatal(base::strprintf("GET_FILES:  Error opening %s", work.c_str()));
  }
  ui::Window w(tk, ui::wait_window(tk, -1, -1, "Now reading file index for matching files"));

  Filter filter;
  filter.path = normalise_path(drive, path);
  filter.pattern = base::upper(pattern);
  filter.text = base::upper(description);
  filter.today = dates::TODAYDOS(dos);
  filter.all = ctx_.options().incdel != 'N';
  count = 0;
  total_bytes = 0;
  tagged = 0;
  tagged_bytes = 0;
  last_offset_ = next_record_ = next_offset_ = -1;

  std::vector<uint8_t> out;
  // A flush comes as soon as the buffer reaches kWorkBufferSize, so there is room for one more
  // record past that mark without a reallocation.
  out.reserve(catalog::kWorkBufferSize + fidx::kBufferSize);
  auto flush = [&] {
    uint32_t written = 0;
    if (!out.empty() && (dos.write(cat.diskfil, out.data(), uint32_t(out.size()), written) != 0 ||
                         written != out.size())) {
      // The wait window comes down first, so that the error is not reported with it still open.
      w.close();
      fatal("GET_FILES:  Error writing disk file");
    }
    out.clear();
  };

  catalog::FileRecord rec{};
  int32_t pos = 0;
  int32_t read = 0;
  bool quit = false;
  while (true) {
    if (break_check()) {
      quit = true;
      break;
    }
    if (catalog::IOMF(cat, ctx_.svc, catalog::RecordOp::ReadNext, pos, rec) != 0) break;
    // Rejected records count too: `read` is the record's number in the file index, starting at 1,
    // and not its place in DISK.FIL.
    ++read;
    if (!wanted(*this, filter, rec)) continue;
    // The record goes into DISK.FIL untagged, with its number in the file index.
    const size_t len = get_u16(rec.data()) + 2u;
    total_bytes += get_i32(rec.data() + fidx::kFsize);
    ++count;
    rec[fidx::kTag] = 0;
    catalog::put_work_recno(rec.data(), read);
    out.insert(out.end(), rec.begin(), rec.begin() + std::ptrdiff_t(len));
    if (out.size() >= catalog::kWorkBufferSize) flush();
  }
  flush();
  w.close();
  if (quit) return base::kStopped;
  if (count == 0) {
    if (title) title(verify_function ? "Verify files" : "Restore process");
    ui::message_box(tk, -1, -1, {"No files found to process"});
    return base::kStopped;
  }
  build_index();
  return base::kDone;
}

bool Selection::catalogued_under(const std::string& dir) {
  const PathCriterion under = normalise_path(std::string(), dir + "*");
  catalog::FileRecord rec{};
  int32_t pos = 0;
  while (catalog::IOMF(ctx_.cat, ctx_.svc, catalog::RecordOp::ReadNext, pos, rec) == 0) {
    const size_t len = get_u16(rec.data()) + 2u;
    const std::string rpath =
        len > fidx::kPath ? base::upper(record_text(rec, fidx::kPath, len)) : std::string();
    if (rpath.size() >= 2 && rpath[0] == under.drive[0] &&
        rpath.compare(2, under.path.size(), under.path) == 0)
      return true;
  }
  return false;
}

void Selection::close_work() {
  // The buffered block is known by its handle, and the next file opened may get the same number.
  forget_block();
  catalog::Catalog& cat = ctx_.cat;
  if (cat.diskfil >= 0) {
    int rc = ctx_.dos().close(cat.diskfil);
    cat.diskfil = -1;
    if (rc != 0) fatal(base::strprintf("Error closing %s", cat.work_file().c_str()));
  }
}

void Selection::reopen(const char* message) {
  catalog::Catalog& cat = ctx_.cat;
  if (ctx_.dos().open(cat.work_file(), dos::OpenMode::ReadWrite, cat.diskfil) != 0) {
    cat.diskfil = -1;
    fatal(message);
  }
}

// Sorts DISK.FIL onto itself by name, so the file is closed meanwhile and reopened after. Tags are
// part of the records and move with them, but every offset changes, which is why the index is
// built again.
void Selection::sort(Order order) {
  ui::Toolkit& tk = ctx_.program.screen;
  catalog::Catalog& cat = ctx_.cat;
  // Relies on the enum listing the menu orders last, from MenuName on.
  const bool menu = order >= Order::MenuName;
  const char* text = order == Order::Name ? "Sorting in name order, please wait..."
                     : order == Order::DirectoryName
                         ? "Sorting in directory/name order for selection, please wait.."
                     : order == Order::Volume ? "Sorting in volume sequence, please wait..."
                                              : "Sorting, please wait...";
  close_work();
  free_index();
  if (title && !menu) title("Sorting");
  ui::Window w(tk, ui::wait_window(tk, -1, -1, text));
  const std::vector<sort::SORTKEY> keys = sort_keys(order);
  const std::string work = cat.work_file();
  int16_t rc = sort::SORTFILE(ctx_.dos(), sorter_, work, work, keys, cat.program_dir);
  w.close();
  if (rc != 0)
    fatal(menu ? base::strprintf("Error sorting, rc = %d", int(rc))
               : base::strprintf("Error sorting after GET_FILES %d", int(rc)));
  if (menu) {
    reopen("Error reopening disk file.");
    uint32_t p = 0;
    if (ctx_.dos().seek(cat.diskfil, 0, dos::Whence::Start, p) != 0)
      fatal(base::strprintf("SORTRESTLIST:  Error seeking %s", work.c_str()));
  } else {
    reopen(base::strprintf("Error opening %s after GET_FILES", work.c_str()).c_str());
  }
  build_index();
}

// Points `at` to the bytes of DISK.FIL from `offset` on, `have` of them (at
// least `need` unless the file ends sooner), reading a new block only when
// the buffer does not hold them. False on a seek or read error.
bool Selection::buffered(int32_t offset, uint32_t need, const uint8_t*& at, uint32_t& have) {
  std::vector<uint8_t>& block = ctx_.cat.diskfil_buffer;
  if (block.size() < catalog::kWorkBufferSize) block.resize(catalog::kWorkBufferSize);
  const int h = ctx_.cat.diskfil;
  // An offset right at the block's end still counts as held: after a short block it is the end of
  // the file, and the caller gets 0 bytes without another read.
  const bool held =
      block_handle_ == h && offset >= block_at_ && uint32_t(offset - block_at_) <= block_len_;
  // A block shorter than the buffer ends where the file ends.
  if (!held || (uint32_t(offset - block_at_) + need > block_len_ && block_len_ == block.size())) {
    // Forgotten before the read, because a failed one may leave the buffer overwritten while the
    // old position still describes it.
    forget_block();
    uint32_t p = 0, got = 0;
    if (h < 0 || offset < 0 || ctx_.dos().seek(h, offset, dos::Whence::Start, p) != 0 ||
        ctx_.dos().read(h, block.data(), uint32_t(block.size()), got) != 0)
      return false;
    block_handle_ = h;
    block_at_ = offset;
    block_len_ = got;
  }
  at = block.data() + (offset - block_at_);
  have = block_len_ - uint32_t(offset - block_at_);
  return true;
}

// Reads the length word first, then the whole record. On false, `end` tells a file that stopped,
// before the record or inside its data, from a read error or a bad length.
bool Selection::read_at(int32_t offset, catalog::FileRecord& buf, bool& end) {
  end = false;
  const uint8_t* at = nullptr;
  uint32_t have = 0;
  if (!buffered(offset, 2, at, have)) return false;
  if (have == 0) {
    end = true;
    return false;
  }
  if (have < 2) return false;
  std::memcpy(buf.data(), at, 2);
  const uint16_t len = get_u16(buf.data());
  // Keeps a damaged length from running the copy below past the record buffer.
  if (len > fidx::kMaxReclen) return false;
  // This call may load a new block, so `at` is set afresh and the earlier pointer must not be used
  // again.
  if (!buffered(offset, 2u + len, at, have)) return false;
  if (have < 2u + len) {
    end = true;  // the data part is what is missing
    return false;
  }
  std::memcpy(buf.data() + 2, at + 2, len);
  return true;
}

// Notes the offset of every `interval`-th record: at an interval of 10, 95 records give 10 nodes,
// for records 0, 10 and so on to 90. When the nodes outgrow the heap budget, the walk starts over
// with a wider interval.
void Selection::build_index() {
  free_index();
  last_offset_ = next_record_ = next_offset_ = -1;
  dos::Dos& dos = ctx_.dos();
  const int h = ctx_.cat.diskfil;
  if (h < 0) return;
  for (;;) {
    bool restart = false;
    index.clear();
    uint32_t p = 0;
    (void)dos.seek(h, 0, dos::Whence::Start, p);  // a failed seek shows in the reads
    // Records are read through a block buffer: only offsets are needed.
    std::vector<uint8_t> block(catalog::kWorkBufferSize);
    uint32_t have = 0, at = 0;
    int32_t offset = 0;
    auto fill = [&](uint32_t need) {
      // Makes `need` bytes available in one piece from `at`, sliding the unread rest to the front
      // before it reads on. False ends the walk, so a record cut off at the end of the file gets
      // no node.
      if (have - at >= need) return true;
      std::memmove(block.data(), block.data() + at, have - at);
      have -= at;
      at = 0;
      if (block.size() < need) block.resize(need);
      uint32_t got = 0;
      if (dos.read(h, block.data() + have, uint32_t(block.size()) - have, got) != 0) return false;
      have += got;
      return have >= need;
    };
    for (int32_t i = 0;; ++i) {
      if (!fill(2)) break;
      const uint16_t len = get_u16(block.data() + at);
      if (!fill(2u + len)) break;
      if (i % interval == 0) {
        index.push_back({offset, i});
        if (heap_budget < kHeapReserve + uint32_t(index.size()) * kIndexNodeBytes) {
          restart = true;
          break;
        }
      }
      // `at` falls back to 0 with each refill, while `offset` keeps counting from the start of the
      // file.
      at += 2u + len;
      offset += int32_t(2u + len);
    }
    if (!restart) break;
    index.clear();
    interval += kIntervalStep;
    if (interval > kLastInterval) fatal("Too many files are selected for restore.");
  }
}

// Reads record n by starting at the nearest known position and stepping over the records between,
// since each length is known only once its record is read.
void Selection::RESTRETREC(int32_t n, catalog::FileRecord& buf) {
  if (index.empty() || n < 0) fatal("RESTRETREC:  Error reading header");
  size_t node = size_t(n / interval);
  if (node >= index.size()) node = index.size() - 1;
  int32_t rec = index[node].record, off = index[node].offset;
  // Reading on from the last record is shorter than going back to the node. At an interval of 10,
  // record 27 after record 24 starts at 25 instead of 20; a step backwards starts at the node.
  if (next_record_ >= 0 && next_record_ <= n && next_record_ > rec) {
    rec = next_record_;
    off = next_offset_;
  }
  for (;; ++rec) {
    bool end = false;
    if (!read_at(off, buf, end))
      fatal(end && get_u16(buf.data()) != 0 ? "RESTRETREC:  Error reading record data"
                                            : "RESTRETREC:  Error reading header");
    if (rec == n) break;
    off += int32_t(get_u16(buf.data())) + 2;
  }
  last_offset_ = off;
  next_record_ = n + 1;
  next_offset_ = off + int32_t(get_u16(buf.data())) + 2;
  // A held tag is newer than the byte in the file, and a block loaded since then does not show it.
  if (held_tags_) {
    const auto held = held_tags_->find(off + int32_t(fidx::kTag));
    if (held != held_tags_->end()) buf[fidx::kTag] = held->second;
  }
}

catalog::FILEINDX Selection::record(int32_t n) {
  catalog::FileRecord buf{};
  RESTRETREC(n, buf);
  catalog::FILEINDX r = catalog::decode_file(buf.data(), size_t(get_u16(buf.data())) + 2);
  r.recno = catalog::work_recno(buf.data());
  return r;
}

// Returns 1 when the tag changed and 0 when it already had this value. Totals and on_tag follow
// real changes only, so tagging a record twice does not count it twice.
int Selection::set_tag(int32_t n, uint8_t value) {
  catalog::FileRecord buf{};
  RESTRETREC(n, buf);
  if (buf[fidx::kTag] == value) return 0;
  buf[fidx::kTag] = value;
  const uint32_t len = uint32_t(get_u16(buf.data())) + 2;
  uint32_t p = 0, written = 0;
  dos::Dos& dos = ctx_.dos();
  if (held_tags_)
    (*held_tags_)[last_offset_ + int32_t(fidx::kTag)] = value;
  else if (dos.seek(ctx_.cat.diskfil, last_offset_, dos::Whence::Start, p) != 0 ||
           dos.write(ctx_.cat.diskfil, buf.data(), len, written) != 0 || written != len)
    fatal("Write error in RestTag");
  // The buffered block keeps showing what the file holds.
  if (block_handle_ == ctx_.cat.diskfil) {
    // Only the part of the record inside the block is patched. With a block of bytes 0 to 999 and
    // a record of 100 bytes at 950, 50 bytes are copied.
    const int64_t from = std::max<int64_t>(last_offset_, block_at_);
    const int64_t to =
        std::min<int64_t>(int64_t(last_offset_) + len, int64_t(block_at_) + block_len_);
    if (from < to)
      std::memcpy(ctx_.cat.diskfil_buffer.data() + (from - block_at_),
                  buf.data() + (from - last_offset_), size_t(to - from));
  }
  const int32_t fsize = get_i32(buf.data() + fidx::kFsize);
  const int delta = value ? 1 : -1;
  tagged += delta;
  tagged_bytes += int64_t(delta) * fsize;
  if (on_tag) on_tag(n, delta, fsize);
  return 1;
}

// Writes the held tags in rising offset order, many per disk access. Held offsets 100, 200 and
// 70000 give two spans: 101 bytes from 100, then a single byte, because 70000 lies more than 64 KB
// past the first.
void Selection::write_tags() {
  if (!held_tags_) return;
  const std::map<int32_t, uint8_t> held = std::move(*held_tags_);
  held_tags_.reset();
  if (held.empty()) return;
  // Spans of the file up to this long are read, changed and written back.
  constexpr int32_t kSpan = 64 * 1024;
  dos::Dos& dos = ctx_.dos();
  const int h = ctx_.cat.diskfil;
  std::vector<uint8_t> span;
  for (auto at = held.begin(); at != held.end();) {
    const int32_t from = at->first;
    auto end = at;
    while (end != held.end() && end->first - from < kSpan) ++end;
    const int32_t to = std::prev(end)->first + 1;
    span.resize(size_t(to - from));
    uint32_t p = 0, got = 0, written = 0;
    if (dos.seek(h, from, dos::Whence::Start, p) != 0 ||
        dos.read(h, span.data(), uint32_t(span.size()), got) != 0 || got != span.size())
      fatal("Write error in RestTag");
    // Only the tag bytes change; what lies between them goes back as it was read.
    for (; at != end; ++at) span[size_t(at->first - from)] = at->second;
    if (dos.seek(h, from, dos::Whence::Start, p) != 0 ||
        dos.write(h, span.data(), uint32_t(span.size()), written) != 0 || written != span.size())
      fatal("Write error in RestTag");
  }
  forget_block();  // read again from what the file holds now
}

// Returns the new state, 1 for tagged and 0 for untagged.
int Selection::toggle(int32_t n) {
  catalog::FileRecord buf{};
  RESTRETREC(n, buf);
  const uint8_t now = buf[fidx::kTag] ? 0 : 1;
  set_tag(n, now);
  return now;
}

void Selection::count_tagged() {
  tagged = 0;
  tagged_bytes = 0;
  for_each_tagged([this](int32_t fsize) {
    ++tagged;
    tagged_bytes += fsize;
  });
}

// Goes through the records in rising order, so each read continues where the last one ended. Held
// tags are seen too, as RESTRETREC puts them in.
void Selection::for_each_tagged(const std::function<void(int32_t fsize)>& each) {
  catalog::FileRecord buf{};
  for (int32_t i = 0; i < count; ++i) {
    RESTRETREC(i, buf);
    if (buf[fidx::kTag]) each(get_i32(buf.data() + fidx::kFsize));
  }
}

}  // namespace restore
