// External merge sort of a file of length-framed records (a 16-bit
// little-endian data length, then the data) by a caller's list of keys, in
// fixed memory: a 30000-byte chunk of records, an 800-entry pointer table and
// five merge inputs. Sorted chunks go to work files "SORTWKnn.$$$" in the
// work directory; at most four exist at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dos {
class Dos;
}

namespace sort {

struct SORTKEY {
  int16_t offset;   // from the first data byte; -1 ends the list
  int16_t length;   // bytes, for types 0 and 3
  int16_t type;     // 0 string, 1 int16, 2 uint16, 3 byte block, 4 int32
  int16_t descend;  // non-zero: descending
};

constexpr int16_t kString = 0, kInt16 = 1, kUint16 = 2, kBytes = 3, kInt32 = 4;

constexpr size_t kChunkBytes = 30000;
constexpr size_t kChunkRecords = 800;
constexpr int kMergeInputs = 5;
// The largest record data the merge buffers take: the longest selection
// record the catalogue writes.
constexpr uint16_t kMaxRecordData = 576;

// Result codes besides those of the classic sort: a record longer than
// kMaxRecordData.
constexpr int16_t kRecordTooLong = -16;

// Storage kept from the first sort to the end of the run, and counters.
struct SortState {
  struct Buffers;
  std::unique_ptr<Buffers> buffers;
  uint64_t bytes_read = 0;  // by all sorts so far
  uint64_t bytes_written = 0;
  int work_files_made = 0;
  SortState();
  ~SortState();
};

// Sorts input into output (they may be the same file). The work directory
// ends with a backslash ("C:\BRIM\"). 0 or a negative code:
//  -2 input or run file cannot be opened    -5 no memory for the buffers
//  -12 chunk read error  -13 input position unknown  -14 input ends inside a record
//  -15 cannot position the input  -16 a record longer than 576 data bytes
//  -21 output or work file cannot be created  -22 short write, or run file close failed
//  -23 run file cannot be deleted  -25/-26/-27 output / run file / merge output close failed
//  -30 input close failed  -32/-33/-34 run file length read / data read / cut short
// Records whose bytes end before a key field compare as if padded with NULs.
int16_t SORTFILE(dos::Dos& dos, SortState& state, const std::string& input,
                 const std::string& output, std::span<const SORTKEY> keys,
                 const std::string& work_dir);

// Record comparison by the key list (negative, 0, positive), on the data
// bytes of two records.
int compare_records(std::span<const SORTKEY> keys, const uint8_t* a, size_t a_len, const uint8_t* b,
                    size_t b_len);

}  // namespace sort
