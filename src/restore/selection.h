// The selection file DISK.FIL of the restore, verify and list functions
// (and of removal and deletion): GET_FILES copies the matching file index
// records into it, the sorts order it, a sparse index of record offsets
// finds record n quickly, RESTRETREC reads a record and RestTag rewrites
// its tag byte in place.
//
// DISK.FIL records are file index records as stored (length word, body),
// with `tag` (offset 54) and the record's number in the file index
// (catalog::put_work_recno) filled in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip.h"
#include "base/result.h"
#include "catalog/records.h"
#include "sort/sortfile.h"

namespace restore {

// DISK.FIL orders: the three of the runs, then the sort menu's five items.
enum class Order {
  Name = 1,       // filename; fdate, ftime descending
  DirectoryName,  // path; filename; fdate; ftime; arcdate; arctime
  Volume,         // disknbr; offset
  MenuName,       // "Name order" (as Name)
  MenuDirectory,  // "Directory order": path; filename; fdate; ftime
  MenuDate,       // "daTe order": fdate descending; filename
  MenuArcDate,    // "Archive date order": arcdate descending; filename; fdate descending
  MenuVolume,     // "Volume/offset order"
};
// The sort keys of an order (ended by an offset of -1).
std::vector<sort::SORTKEY> sort_keys(Order order);

// Selection criteria as typed, and the parsed values.
struct Criteria {
  std::string drive = "*";
  std::string path = "*";
  std::string pattern = "*.*";
  std::string restore_to;
  std::string description;
  std::string after, before;                 // date texts
  uint16_t after_date = 0, before_date = 0;  // packed; 0 none
};

// The path criterion as GET_FILES applies it.
struct PathCriterion {
  std::string drive;     // "*", "" or one letter
  std::string path;      // "*", or "\DIR\" with a trailing backslash
  bool subtree = false;  // the path ended in "*": every directory below it too
};
// A trailing backslash goes; a path that is not "*" and does not end in "*"
// gets one; a path ending in "*" selects the subtree and loses the "*"
// (unless it is the only character); "X:" in front sets the drive.
PathCriterion normalise_path(const std::string& drive, const std::string& path);

// One node of the sparse record index: every k-th record's file offset.
struct IndexNode {
  int32_t offset;
  int32_t record;  // 0-based
};
constexpr uint32_t kIndexNodeBytes = 10;
constexpr uint32_t kHeapReserve = 10000;
constexpr int kFirstInterval = 5, kIntervalStep = 5, kLastInterval = 110;

class Selection {
 public:
  explicit Selection(archive::Context& ctx, sort::SortState& sorter) : ctx_(ctx), sorter_(sorter) {}

  // Builds DISK.FIL from the file index. kDone when at least one record
  // matched, kStopped when none did or the user quit.
  [[nodiscard]] base::Result GET_FILES(const std::string& drive, const std::string& path,
                                       const std::string& pattern, const std::string& description);
  // Whether the file index holds a record of a file in `dir` ("X:\DIR\")
  // or in a folder below it, whatever its flags.
  [[nodiscard]] bool catalogued_under(const std::string& dir);
  // Sorts DISK.FIL and rebuilds the sparse index. A failure ends the
  // program (orderly exit) with the messages of the caller's kind of sort.
  void sort(Order order);
  // Rebuilds the sparse index from the start of DISK.FIL.
  void build_index();
  void free_index() {
    index.clear();
    forget_block();
  }

  // Record n (0-based) into buf; remembers its offset for a rewrite.
  void RESTRETREC(int32_t n, catalog::FileRecord& buf);
  catalog::FILEINDX record(int32_t n);
  // RestTag: 1 when the record changed, 0 when it already had that tag.
  int tag(int32_t n) { return set_tag(n, 1); }
  int untag(int32_t n) { return set_tag(n, 0); }
  // The new tag.
  int toggle(int32_t n);
  // Counts the tagged records and their bytes anew.
  void count_tagged();
  // Calls `each` with the fsize of every tagged record, in file order.
  void for_each_tagged(const std::function<void(int32_t fsize)>& each);

  // Walks the records, sorted by directory and name with the newest copy
  // last, in pairs: of every file exactly its newest copy ends up tagged.
  // The break check runs after each file; kDone, or kStopped when the user
  // quit.
  [[nodiscard]] base::Result tag_newest_copies();

  // Esc waiting: asks whether to quit. True to quit.
  [[nodiscard]] bool break_check();

  // ---- what GET_FILES reads besides its arguments
  int32_t start_volume = 0, end_volume = 0;  // /SV: and /EV: (0 no limit)
  int16_t group_entry = 0;                   // chosen group: 2 and above a real group
  int32_t group_id = 0;
  uint16_t after_date = 0, before_date = 0;
  bool verify_function = false;                         // the "No files found" title
  std::function<void(const std::string& title)> title;  // frame title line

  // ---- results
  int32_t count = 0;        // records in DISK.FIL
  int64_t total_bytes = 0;  // their fsize
  int32_t tagged = 0;       // tagged records, and their fsize
  int64_t tagged_bytes = 0;
  // Called after every tag change (record, +1 or -1, its fsize).
  std::function<void(int32_t n, int delta, int32_t fsize)> on_tag;

  // ---- sparse index
  std::vector<IndexNode> index;
  int interval = kFirstInterval;  // never lowered again
  // Heap the index may use; the interval grows while less than
  // kHeapReserve bytes of it would remain.
  uint32_t heap_budget = 200000;

 private:
  int set_tag(int32_t n, uint8_t value);
  // While tags are held, set_tag keeps each change here (the tag byte's
  // offset in DISK.FIL and its value) and RESTRETREC shows it; write_tags
  // puts them into the file, a span of records per write.
  void hold_tags() { held_tags_.emplace(); }
  void write_tags();
  [[noreturn]] void fatal(const std::string& message);
  bool read_at(int32_t offset, catalog::FileRecord& buf, bool& end);
  bool buffered(int32_t offset, uint32_t need, const uint8_t*& at, uint32_t& have);
  void forget_block() { block_handle_ = -1; }
  void reopen(const char* message);
  void close_work();

  archive::Context& ctx_;
  sort::SortState& sorter_;
  int32_t last_offset_ = -1;  // offset of the record RESTRETREC read last
  int32_t next_record_ = -1;  // the record that follows it, and where
  int32_t next_offset_ = -1;
  // Records are read through the catalogue's DISK.FIL buffer, which holds
  // the block of the file at block_at_ (block_len_ bytes, fewer at the end
  // of the file) while block_handle_ is the open DISK.FIL.
  int block_handle_ = -1;
  int32_t block_at_ = 0;
  uint32_t block_len_ = 0;
  std::optional<std::map<int32_t, uint8_t>> held_tags_;
};

}  // namespace restore
