// What the record I/O of the three index files shares: the framing of a
// record (a 16-bit length, then that many bytes), reading and writing it
// whole, and the dispatch of an operation to what each index does for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "catalog/catalog.h"
#include "catalog/record_op.h"

namespace catalog::detail {

struct FramedMessages {
  const char* len_error;   // "%d": reading the length failed (DOS)
  const char* body_error;  // "%d": reading the body failed (DOS)
  const char* incorrect;   // "expected %d, received %d"
  const char* damaged;     // "%d" the stored length, "%d" the largest allowed
};

// Where the bytes of a framed read come from: a DOS read of `count` bytes
// (fewer only at the end of the file), 0 or the DOS error code.
struct ByteSource {
  virtual ~ByteSource() = default;
  virtual int read(uint8_t* buf, uint32_t count, uint32_t& got) = 0;
};

// Reads one record into buf (length word at buf[0]); buf holds max_reclen + 2
// bytes. kDone, or kStopped when not even one byte of a length was read.
// Every failure, and a stored length above max_reclen, is an immediate stop.
[[nodiscard]] base::Result read_framed(const Services& svc, ByteSource& source, uint8_t* buf,
                                       size_t max_reclen, const FramedMessages& m);
// The same, straight from a handle.
[[nodiscard]] base::Result read_framed(const Services& svc, int handle, uint8_t* buf,
                                       size_t max_reclen, const FramedMessages& m);

// Writes `size` bytes where the handle stands: `error` (with %d) on a DOS
// error, `full` on a short write, each an immediate stop.
void write_whole(const Services& svc, int handle, const uint8_t* data, uint32_t size,
                 const char* error, const char* full);

// Appends `size` bytes at `end` (the file's length, where the handle stands).
// A failed or short write cuts the file back to `end` before the immediate
// stop, so the index never keeps part of a record: `error` (with %d) on a DOS
// error, `full` on a short write.
void append_whole(const Services& svc, int handle, const uint8_t* data, uint32_t size, uint32_t end,
                  const char* error, const char* full);

// Offset of the file position; an error is an immediate stop with `message`
// (which may hold a %d for the DOS error code).
uint32_t tell(const Services& svc, int handle, const char* message);
// Moves the handle to `offset` from the start; an error is an immediate stop
// with `message` (which may hold a %d for the DOS error code).
void seek_to(const Services& svc, int handle, uint32_t offset, const char* message);

// One index's side of the record I/O: what it does for each operation. One
// it does not take does nothing and gives kDone, as do unknown letters.
template <class Record>
class RecordIndex {
 public:
  RecordIndex(Catalog& cat, const Services& svc) : cat_(cat), svc_(svc) {}
  virtual ~RecordIndex() = default;

  // Carries out `op` on `rec` at `position` (a record number or key).
  [[nodiscard]] base::Result perform(RecordOp op, int32_t& position, Record& rec) {
    switch (op) {
      case RecordOp::ReadFirst:
        position = 0;
        return read_first(position, rec);
      case RecordOp::ReadNext:
        return read_next(position, rec);
      case RecordOp::FindKey:
        return find_key(position, rec);
      case RecordOp::Rewrite:
        return rewrite(position, rec);
      case RecordOp::MarkDeleted:
        return mark_deleted(position, rec);
      case RecordOp::Append:
        return append(rec);
    }
    return base::kDone;
  }

 protected:
  // The record after `position`; position becomes its number or key.
  // kStopped at the end of the file.
  virtual base::Result read_next(int32_t& position, Record& rec) = 0;
  // The same from the start of the file (position is 0).
  virtual base::Result read_first(int32_t& position, Record& rec) {
    return read_next(position, rec);
  }
  virtual base::Result find_key(int32_t&, Record&) { return base::kDone; }
  virtual base::Result rewrite(int32_t&, Record&) { return base::kDone; }
  virtual base::Result mark_deleted(int32_t&, Record&) { return base::kDone; }
  virtual base::Result append(Record& rec) = 0;

  Catalog& cat_;
  const Services& svc_;
};

}  // namespace catalog::detail
