#include "sort/sortfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/le.h"
#include "base/text.h"
#include "dos/dos.h"
#include "dos/handle.h"

namespace sort {
namespace {

// Run files and the output are read and written through small buffers of
// their own, as the C library's streams did, so a record costs no DOS call.
constexpr size_t kIoBuffer = 4096;
// Runs are merged level by level: a level holds at most four runs, and the
// fifth (or the chunk that would make it) merges them into one run of the
// next level. Each record is rewritten once per level, so the work grows as
// n log n. A 4 GB input has fewer than eleven levels.
constexpr int kRunsPerLevel = 4;
constexpr int kMaxRuns = 64;

}  // namespace

struct SortState::Buffers {
  uint8_t records[kChunkBytes];
  uint16_t pointers[kChunkRecords];  // offsets of the chunk's records, in sorted order

  enum class Kind { Run, Chunk };
  enum class Has { Need, Record, Exhausted };
  struct Slot {
    Kind kind = Kind::Run;
    size_t next = 0;  // chunk: next record to take
    Has has = Has::Need;
    int handle = -1;
    int number = 0;  // run file number
    uint8_t record[2 + kMaxRecordData];
    uint8_t io[kIoBuffer];
    size_t io_len = 0, io_pos = 0;
  } slots[kMergeInputs];

  uint8_t out[kIoBuffer];
};

SortState::SortState() = default;
SortState::~SortState() = default;

int compare_records(std::span<const SORTKEY> keys, const uint8_t* a, size_t a_len, const uint8_t* b,
                    size_t b_len) {
  // Bytes past a record's end read as NUL, so a short record never makes
  // the comparison read outside it.
  auto at = [](const uint8_t* r, size_t len, long i) -> uint8_t {
    return i >= 0 && size_t(i) < len ? r[i] : 0;
  };
  auto word = [&](const uint8_t* r, size_t len, long i, int bytes) -> uint32_t {
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | at(r, len, i + k);
    return v;
  };
  for (const SORTKEY& key : keys) {
    if (key.offset == -1) break;
    long off = key.offset;
    int c = 0;
    switch (key.type) {
      case kString:
        for (long k = 0; k < key.length; ++k) {
          uint8_t ca = at(a, a_len, off + k), cb = at(b, b_len, off + k);
          if (ca != cb) {
            c = ca < cb ? -1 : 1;
            break;
          }
          if (ca == 0) break;
        }
        break;
      case kBytes:
        for (long k = 0; k < key.length; ++k) {
          uint8_t ca = at(a, a_len, off + k), cb = at(b, b_len, off + k);
          if (ca != cb) {
            c = ca < cb ? -1 : 1;
            break;
          }
        }
        break;
      case kInt16: {
        int16_t va = int16_t(word(a, a_len, off, 2)), vb = int16_t(word(b, b_len, off, 2));
        c = va < vb ? -1 : va > vb;
        break;
      }
      case kUint16: {
        uint32_t va = word(a, a_len, off, 2), vb = word(b, b_len, off, 2);
        c = va < vb ? -1 : va > vb;
        break;
      }
      case kInt32: {
        int32_t va = int32_t(word(a, a_len, off, 4)), vb = int32_t(word(b, b_len, off, 4));
        c = va < vb ? -1 : va > vb;
        break;
      }
      default:
        break;  // an unknown type compares equal
    }
    if (c != 0) return key.descend ? -c : c;
  }
  return 0;
}

namespace {

using Buffers = SortState::Buffers;

struct Sorter {
  Sorter(dos::Dos& d, SortState& s, Buffers& b, std::span<const SORTKEY> k, std::string dir)
      : dos(d), st(s), buf(b), keys(k), work_dir(std::move(dir)), input(d), out(d) {}

  dos::Dos& dos;
  SortState& st;
  Buffers& buf;
  std::span<const SORTKEY> keys;
  std::string work_dir;

  // The run files, oldest first; levels never rise along the list, so
  // every merge takes runs that lie next to each other and equal keys keep
  // coming out oldest first.
  struct Run {
    int number;
    int level;
  };
  Run runs[kMaxRuns] = {};
  int run_count = 0;
  int counter = 0;
  size_t chunk_count = 0;  // records in the chunk

  // Handles this call holds, closed when it fails half way.
  dos::Handle input;

  // Output being written.
  dos::Handle out;
  std::string out_path;
  size_t out_len = 0;
  bool out_written = false;

  ~Sorter() {
    // The merge inputs' handles sit in the kept buffers: close those left open.
    for (auto& s : buf.slots)
      if (s.handle >= 0) {
        (void)dos.close(s.handle);  // the sort result is decided
        s.handle = -1;
      }
  }

  std::string work_name(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "SORTWK%02d.$$$", number);
    return work_dir + name;
  }

  // The next work file number: the run counter, and once it has passed 99
  // the lowest number no existing run file holds.
  int next_number() {
    ++counter;
    if (counter <= 99) return counter;
    for (int n = 1;; ++n)
      if (std::none_of(runs, runs + run_count, [n](const Run& r) { return r.number == n; }))
        return n;
  }

  const uint8_t* chunk_record(size_t i) const { return buf.records + buf.pointers[i]; }

  void sort_chunk() {
    std::sort(buf.pointers, buf.pointers + chunk_count, [this](uint16_t x, uint16_t y) {
      const uint8_t* a = buf.records + x;
      const uint8_t* b = buf.records + y;
      return compare_records(keys, a + 2, base::get_u16(a), b + 2, base::get_u16(b)) < 0;
    });
  }

  // --- output ---
  void begin_output(const std::string& path) {
    out_path = path;
    out_len = 0;
    out_written = false;
  }
  int flush_output() {
    if (out_len == 0) return 0;
    uint32_t written = 0;
    int err = dos.write(out.get(), buf.out, uint32_t(out_len), written);
    st.bytes_written += written;
    if (err != 0 || written != out_len) return -22;
    out_len = 0;
    return 0;
  }
  int write_record(const uint8_t* rec) {
    if (!out.is_open()) {
      if (out.create(out_path, 0) != 0) return -21;
      out_written = true;
    }
    size_t len = size_t(base::get_u16(rec)) + 2;
    for (size_t done = 0; done < len;) {
      if (out_len == kIoBuffer) {
        if (int r = flush_output()) return r;
      }
      size_t n = std::min(len - done, kIoBuffer - out_len);
      std::memcpy(buf.out + out_len, rec + done, n);
      out_len += n;
      done += n;
    }
    return 0;
  }
  int close_output(int close_failure) {
    if (!out.is_open()) return 0;
    if (int r = flush_output()) return r;
    return out.close() != 0 ? close_failure : 0;
  }

  int write_chunk(const std::string& path, int close_failure) {
    begin_output(path);
    for (size_t i = 0; i < chunk_count; ++i)
      if (int r = write_record(chunk_record(i))) return r;
    return close_output(close_failure);
  }

  // --- merge inputs ---
  int slot_read(Buffers::Slot& s, uint8_t* dst, size_t n, size_t& got) {
    got = 0;
    while (got < n) {
      if (s.io_pos == s.io_len) {
        uint32_t r = 0;
        int err = dos.read(s.handle, s.io, kIoBuffer, r);
        if (err != 0) return err;
        st.bytes_read += r;
        s.io_len = r;
        s.io_pos = 0;
        if (r == 0) break;
      }
      size_t k = std::min(n - got, s.io_len - s.io_pos);
      std::memcpy(dst + got, s.io + s.io_pos, k);
      s.io_pos += k;
      got += k;
    }
    return 0;
  }

  int fetch(Buffers::Slot& s) {
    if (s.kind == Buffers::Kind::Chunk) {
      if (s.next >= chunk_count) {
        s.has = Buffers::Has::Exhausted;
        return 0;
      }
      const uint8_t* rec = chunk_record(s.next++);
      std::memcpy(s.record, rec, size_t(base::get_u16(rec)) + 2);
      s.has = Buffers::Has::Record;
      return 0;
    }
    size_t got;
    if (slot_read(s, s.record, 2, got) != 0) return -32;
    if (got == 0) {
      s.has = Buffers::Has::Exhausted;
      return 0;
    }
    if (got < 2) return -34;
    uint16_t n = base::get_u16(s.record);
    if (n > kMaxRecordData) return -34;
    if (slot_read(s, s.record + 2, n, got) != 0) return -33;
    if (got < n) return -34;
    s.has = Buffers::Has::Record;
    return 0;
  }

  // Merges the runs from list position `first` to the end and, when
  // with_chunk is set and it holds records, the chunk, into path. The merged
  // runs are deleted and leave the list.
  int merge(int first, bool with_chunk, const std::string& path) {
    int inputs = 0;
    for (int i = first; i < run_count; ++i) {
      Buffers::Slot& s = buf.slots[inputs];
      s = {};
      s.kind = Buffers::Kind::Run;
      s.number = runs[i].number;
      s.handle = -1;
      if (dos.open(work_name(runs[i].number), dos::OpenMode::ReadWrite, s.handle) != 0) {
        s.handle = -1;
        for (int j = inputs - 1; j >= 0; --j) {
          (void)dos.close(buf.slots[j].handle);  // the open error is reported
          buf.slots[j].handle = -1;
        }
        return -2;
      }
      ++inputs;
    }
    if (with_chunk && chunk_count > 0) {
      Buffers::Slot& s = buf.slots[inputs++];
      s.kind = Buffers::Kind::Chunk;
      s.next = 0;
      s.handle = -1;
      s.io_len = s.io_pos = 0;
    }
    for (int i = 0; i < inputs; ++i)
      if (int r = fetch(buf.slots[i])) return r;

    begin_output(path);
    for (;;) {
      int chosen = -1;
      for (int i = 0; i < inputs; ++i) {
        const Buffers::Slot& s = buf.slots[i];
        if (s.has != Buffers::Has::Record) continue;
        if (chosen < 0) {
          chosen = i;
          continue;
        }
        const uint8_t* c = buf.slots[chosen].record;
        if (compare_records(keys, s.record + 2, base::get_u16(s.record), c + 2, base::get_u16(c)) <
            0)
          chosen = i;
      }
      if (chosen < 0) break;
      if (int r = write_record(buf.slots[chosen].record)) return r;
      if (int r = fetch(buf.slots[chosen])) return r;
    }
    if (int r = close_output(-27)) return r;
    for (int i = 0; i < inputs; ++i) {
      Buffers::Slot& s = buf.slots[i];
      if (s.kind != Buffers::Kind::Run) continue;
      int err = dos.close(s.handle);
      s.handle = -1;
      if (err != 0) return -22;
      if (dos.remove(work_name(s.number)) != 0) return -23;
      --run_count;
    }
    return 0;
  }

  // How many runs at the end of the list are of `level`.
  int tail_runs(int level) const {
    int n = 0;
    while (n < run_count && runs[run_count - 1 - n].level == level) ++n;
    return n;
  }

  // Merges the runs from `first` on (and the chunk, when set) into a new
  // run of `level` at the end of the list.
  int merge_into_run(int first, bool with_chunk, int level) {
    int number = next_number();
    ++st.work_files_made;
    if (int r = merge(first, with_chunk, work_name(number))) return r;
    runs[run_count++] = {number, level};
    return 0;
  }

  // A chunk that is not the last: a run of level 0, or merged with the four
  // level-0 runs into one of level 1; then every level that has reached
  // five runs merges them into one of the level above.
  int store_chunk() {
    if (tail_runs(0) == kRunsPerLevel) {
      if (int r = merge_into_run(run_count - kRunsPerLevel, true, 1)) return r;
    } else {
      if (run_count == kMaxRuns) return -21;
      int number = next_number();
      ++st.work_files_made;
      if (int r = write_chunk(work_name(number), -26)) return r;
      runs[run_count++] = {number, 0};
    }
    for (int level = 1; tail_runs(level) > kRunsPerLevel; ++level)
      if (int r = merge_into_run(run_count - kRunsPerLevel - 1, false, level + 1)) return r;
    return 0;
  }

  // The last chunk and every run into the output, at most five inputs a
  // merge: while there are more, the youngest (smallest) runs and the chunk
  // are merged first, as many as leave exactly five for the last merge.
  int final_merge(const std::string& output_path) {
    bool chunk = chunk_count > 0;
    for (;;) {
      int inputs = run_count + (chunk ? 1 : 0);
      if (inputs <= kMergeInputs) break;
      int take = (inputs - kMergeInputs - 1) % (kMergeInputs - 1) + 2;
      int first = run_count - (take - (chunk ? 1 : 0));
      int level = runs[first].level;
      if (int r = merge_into_run(first, chunk, level)) return r;
      chunk = false;
    }
    return merge(0, chunk, output_path);
  }

  int run(const std::string& input_path, const std::string& output_path) {
    if (input.open(input_path, dos::OpenMode::ReadWrite) != 0) return -2;
    for (;;) {
      uint32_t pos = 0, got = 0;
      if (dos.seek(input.get(), 0, dos::Whence::Current, pos) != 0) return -13;
      if (dos.read(input.get(), buf.records, kChunkBytes, got) != 0) return -12;
      st.bytes_read += got;
      chunk_count = 0;
      size_t off = 0;
      while (chunk_count < kChunkRecords && got - off >= 2) {
        uint16_t n = base::get_u16(buf.records + off);
        if (n > kMaxRecordData) return kRecordTooLong;
        if (size_t(n) + 2 > got - off) break;
        buf.pointers[chunk_count++] = uint16_t(off);
        off += size_t(n) + 2;
      }
      bool last = false;
      if (got == kChunkBytes || chunk_count == kChunkRecords) {
        if (dos.seek(input.get(), int32_t(pos + off), dos::Whence::Start, pos) != 0) return -15;
      } else if (off < got) {
        return -14;
      } else {
        if (input.close() != 0) return -30;
        last = true;
      }
      if (chunk_count > 0) sort_chunk();

      if (last) {
        if (run_count == 0) {
          if (int r = write_chunk(output_path, -25)) return r;
          // An empty input still leaves an empty output when it is another file.
          if (!out_written && !same_file(input_path, output_path)) {
            dos::Handle empty(dos);
            if (empty.create(output_path, 0) != 0) return -21;
            if (empty.close() != 0) return -25;
          }
          return 0;
        }
        return final_merge(output_path);
      }
      if (int r = store_chunk()) return r;
    }
  }

  bool same_file(const std::string& a, const std::string& b) const {
    return base::upper(dos.full_path(a)) == base::upper(dos.full_path(b));
  }
};

}  // namespace

int16_t SORTFILE(dos::Dos& dos, SortState& state, const std::string& input,
                 const std::string& output, std::span<const SORTKEY> keys,
                 const std::string& work_dir) {
  if (!state.buffers) {
    state.buffers.reset(new (std::nothrow) SortState::Buffers);
    if (!state.buffers) return -5;
  }
  std::string dir = work_dir;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
  Sorter sorter(dos, state, *state.buffers, keys, dir);
  return int16_t(sorter.run(input, output));
}

}  // namespace sort
