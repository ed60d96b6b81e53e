#include "catalog/file_index.h"

#include <algorithm>

#include "base/text_format.h"
#include "catalog/framing.h"

namespace catalog {
namespace {

constexpr detail::FramedMessages kRfr{
    "RFR-Error %d reading file index len...",
    "RFR-Error %d reading file index file...",
    "RFR-Incorrect length, expected %d, received %d",
    "RFR-Damaged file index, record length %d larger than %d",
};

size_t framed_size(const FileRecord& rec) { return size_t(get_u16(rec.data())) + 2; }

constexpr uint32_t kAheadBlock = 4096;

// The file index read a block at a time; the records come out of the block.
struct AheadSource : detail::ByteSource {
  AheadSource(Catalog& c, const Services& s) : st(c.fileix), dos(s.dos), handle(c.filhand) {}
  int read(uint8_t* buf, uint32_t count, uint32_t& got) override {
    got = 0;
    while (got < count) {
      if (st.ahead_at == st.ahead_held) {
        st.ahead_bytes.resize(kAheadBlock);
        uint32_t n = 0;
        st.ahead_at = st.ahead_held = 0;
        if (const int err = dos.read(handle, st.ahead_bytes.data(), kAheadBlock, n); err != 0)
          return err;
        st.ahead_held = n;
        if (n == 0) break;
      }
      const uint32_t take = std::min(count - got, st.ahead_held - st.ahead_at);
      std::copy_n(st.ahead_bytes.begin() + st.ahead_at, take, buf + got);
      st.ahead_at += take;
      got += take;
    }
    return 0;
  }
  FileIndexState& st;
  dos::Dos& dos;
  int handle;
};

// The handle is moved: what was read ahead no longer follows it.
void forget_ahead(FileIndexState& st) { st.ahead_at = st.ahead_held = 0; }

// Where the next record starts: the handle's position less what waits in
// the block.
uint32_t next_record_at(Catalog& cat, const Services& svc) {
  const FileIndexState& st = cat.fileix;
  return detail::tell(svc, cat.filhand, "IOMF-tell error on FILHAND") -
         (st.ahead_held - st.ahead_at);
}

void rewind(Catalog& cat, const Services& svc) {
  detail::seek_to(svc, cat.filhand, 0, "IOMF-seek error on FILHAND");
  forget_ahead(cat.fileix);
  cat.fileix.read_count = 0;
  cat.fileix.in_step = true;
}

// Moves to the start when record `target` + 1 cannot be reached by reading on.
void prepare(Catalog& cat, const Services& svc, int32_t target) {
  const FileIndexState& st = cat.fileix;
  if (target < st.read_count || target < 1 || st.read_count < 1 || !st.in_step) rewind(cat, svc);
}

// Writes the caller's record; a record that does not fit its buffer is a
// program fault and stops before anything is written.
void check_length(const Services& svc, const FileRecord& rec) {
  if (get_u16(rec.data()) > fidx::kMaxReclen)
    immediate_stop(
        svc, base::strprintf("IOMF-Invalid file index record length %d", int(get_u16(rec.data()))));
}

base::Result read_at(Catalog& cat, const Services& svc, int32_t& position, FileRecord& rec) {
  FileIndexState& st = cat.fileix;
  if (position < 0) position = 0;
  prepare(cat, svc, position);
  while (st.read_count != position + 1) {
    if (RFR(cat, svc, st.stored) == base::kStopped) {
      st.read_count = -1;
      return base::kStopped;
    }
    ++st.read_count;
  }
  std::copy_n(st.stored.begin(), framed_size(st.stored), rec.begin());
  position = st.read_count;
  return base::kDone;
}

// Rewrites record number `position` in place, or marks it deleted (then
// `rec` receives the stored record with its mark).
base::Result write_over(Catalog& cat, const Services& svc, bool mark_deleted, int32_t& position,
                        FileRecord& rec) {
  FileIndexState& st = cat.fileix;
  int32_t target = position - 1;
  if (target < 0) target = 0;
  prepare(cat, svc, target);
  uint32_t noted = 0;
  while (st.read_count != target + 1) {
    noted = next_record_at(cat, svc);
    if (RFR(cat, svc, st.stored) == base::kStopped) {
      st.read_count = -1;
      return base::kStopped;
    }
    ++st.read_count;
  }
  if (get_u16(rec.data()) != get_u16(st.stored.data()))
    immediate_stop(svc, "IOMF-not allowed to change file index record size");
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.filhand, int32_t(noted), dos::Whence::Start, pos);
  forget_ahead(st);  // the write below leaves the handle right after the record
  if (err != 0)
    immediate_stop_dos(svc, base::strprintf("IOMF-Error %d positioning file for update...", err),
                       err);
  if (mark_deleted) {
    std::copy_n(st.stored.begin(), framed_size(st.stored), rec.begin());
    rec[fidx::kRecflag] = 'D';
  }
  const uint32_t size = uint32_t(framed_size(rec));
  detail::write_whole(svc, cat.filhand, rec.data(), size,
                      "IOMF-Error %d updating file index file...",
                      "IOMF-Disk Full.  Unable to write file index record");
  std::copy_n(rec.begin(), size, st.stored.begin());
  position = st.read_count;
  return base::kDone;
}

base::Result append_record(Catalog& cat, const Services& svc, FileRecord& rec) {
  refuse_damaged_indexes(cat, svc);
  check_length(svc, rec);
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.filhand, 0, dos::Whence::End, pos);
  if (err != 0)
    immediate_stop_dos(svc, base::strprintf("IOMF-Error %d positioning file index file...", err),
                       err);
  // The file now stands at its end, not after the last record read: the
  // next read starts again from the beginning.
  cat.fileix.in_step = false;
  forget_ahead(cat.fileix);
  const uint32_t size = uint32_t(framed_size(rec));
  detail::append_whole(svc, cat.filhand, rec.data(), size, pos,
                       "IOMF-Error %d writing file index file...",
                       "IOMF-Disk Full.  Unable to write file index record");
  // The shared record buffer holds the record last built or read.
  std::copy_n(rec.begin(), size, cat.fileix.stored.begin());
  return base::kDone;
}

// The file index's side of IOMF: records by their number, counted from 1.
class FileIndex : public detail::RecordIndex<FileRecord> {
 public:
  using RecordIndex::RecordIndex;

 protected:
  base::Result read_next(int32_t& position, FileRecord& rec) override {
    return read_at(cat_, svc_, position, rec);
  }
  base::Result rewrite(int32_t& position, FileRecord& rec) override {
    return write_over(cat_, svc_, false, position, rec);
  }
  base::Result mark_deleted(int32_t& position, FileRecord& rec) override {
    return write_over(cat_, svc_, true, position, rec);
  }
  base::Result append(FileRecord& rec) override { return append_record(cat_, svc_, rec); }
};

}  // namespace

base::Result RFR(Catalog& cat, const Services& svc, FileRecord& rec) {
  AheadSource source(cat, svc);
  return detail::read_framed(svc, source, rec.data(), fidx::kMaxReclen, kRfr);
}

base::Result IOMF(Catalog& cat, const Services& svc, RecordOp operation, int32_t& position,
                  FileRecord& rec) {
  FileIndex index(cat, svc);
  return index.perform(operation, position, rec);
}

base::Result IOMF(Catalog& cat, const Services& svc, RecordOp operation, int32_t& position,
                  FILEINDX& rec) {
  FileRecord buf{};
  encode_into(rec, buf);
  const base::Result result = IOMF(cat, svc, operation, position, buf);
  const bool gives_record = operation == RecordOp::ReadFirst || operation == RecordOp::ReadNext ||
                            operation == RecordOp::MarkDeleted;
  if (result == base::kDone && gives_record) rec = decode_file(buf.data(), buf.size());
  return result;
}

}  // namespace catalog
