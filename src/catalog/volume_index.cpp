#include "catalog/volume_index.h"

#include "base/text_format.h"
#include "catalog/framing.h"

namespace catalog {
namespace {

constexpr detail::FramedMessages kRvr{
    "RVR-Error %d reading vol index len...",
    "RVR-Error %d reading volume index file...",
    "RVR-Incorrect length, expected %d, received %d",
    "RVR-Damaged volume index, record length %d larger than %d",
};

void seek_to(Catalog& cat, const Services& svc, uint32_t offset) {
  detail::seek_to(svc, cat.volhand, offset, "IOMV-seek error on VOLHAND");
}

// Key 0 and offset -1 mean that no record is known, so an 'U' that follows directly has to search.
void rewind(Catalog& cat, const Services& svc) {
  seek_to(cat, svc, 0);
  cat.volix.read_count = 0;
  cat.volix.key = 0;
  cat.volix.offset = -1;
  cat.volix.in_step = true;
}

// Reads from the beginning until the record of `volser`. kDone, or kStopped
// at the end.
base::Result search(Catalog& cat, const Services& svc, int16_t volser, VOLINDX& into) {
  VolumeIndexState& st = cat.volix;
  rewind(cat, svc);
  for (;;) {
    if (RVR(cat, svc, into) == base::kStopped) {
      st.read_count = -1;
      return base::kStopped;
    }
    ++st.read_count;
    if (into.volser == volser) return base::kDone;
  }
}

base::Result read_at(Catalog& cat, const Services& svc, int32_t& position, VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  if (position < 0) position = 0;
  if (position <= st.read_count || position < 1 || st.read_count < 1 || !st.in_step)
    rewind(cat, svc);
  while (st.read_count != position + 1) {
    if (RVR(cat, svc, rec) == base::kStopped) {
      st.read_count = -1;
      return base::kStopped;
    }
    ++st.read_count;
  }
  position = st.read_count;
  return base::kDone;
}

// Finds the record whose volser equals rec.volser; position becomes its number.
base::Result find_volume(Catalog& cat, const Services& svc, int32_t& position, VOLINDX& rec) {
  const int16_t wanted = rec.volser;
  cat.volix.key = 0;
  if (search(cat, svc, wanted, rec) == base::kStopped) return base::kStopped;
  position = cat.volix.read_count;
  return base::kDone;
}

// Rewrites the record whose volser equals rec.volser, searching for it
// unless it is the key; position becomes the read count.
base::Result rewrite_volume(Catalog& cat, const Services& svc, int32_t& position,
                            const VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  if (rec.volser != st.key || st.key == 0 || st.offset < 0) {
    st.key = 0;
    VOLINDX found;
    if (search(cat, svc, rec.volser, found) == base::kStopped) return base::kStopped;
  } else {
    // Rewritten without a search: the file will no longer stand after
    // the last record read.
    st.in_step = false;
  }
  seek_to(cat, svc, uint32_t(st.offset));
  const auto bytes = encode(rec);
  detail::write_whole(svc, cat.volhand, bytes.data(), uint32_t(bytes.size()),
                      "IOMV-Error %d updating vol index file...",
                      "IOMV-Disk Full.  Unable to update vol index record");
  st.key = rec.volser;
  position = st.read_count;
  return base::kDone;
}

// Appends rec; it becomes the key, so it can be rewritten without a search.
base::Result append_volume(Catalog& cat, const Services& svc, const VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  refuse_damaged_indexes(cat, svc);
  st.key = 0;
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.volhand, 0, dos::Whence::End, pos);
  if (err != 0)
    immediate_stop_dos(svc, base::strprintf("IOMV-Error %d positioning vol index file...", err),
                       err);
  st.in_step = false;
  st.offset = int32_t(pos);
  st.key = rec.volser;
  const auto bytes = encode(rec);
  detail::append_whole(svc, cat.volhand, bytes.data(), uint32_t(bytes.size()), pos,
                       "IOMV-Error %d writing vol index file...",
                       "IOMV-Disk Full.  Unable to write vol index record");
  return base::kDone;
}

// The volume index's side of IOMV: records by their number, or found by
// their volume serial.
class VolumeIndex : public detail::RecordIndex<VOLINDX> {
 public:
  using RecordIndex::RecordIndex;

 protected:
  base::Result read_next(int32_t& position, VOLINDX& rec) override {
    return read_at(cat_, svc_, position, rec);
  }
  base::Result find_key(int32_t& position, VOLINDX& rec) override {
    return find_volume(cat_, svc_, position, rec);
  }
  base::Result rewrite(int32_t& position, VOLINDX& rec) override {
    return rewrite_volume(cat_, svc_, position, rec);
  }
  base::Result append(VOLINDX& rec) override { return append_volume(cat_, svc_, rec); }
};

}  // namespace

base::Result RVR(Catalog& cat, const Services& svc, VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  const uint32_t offset = detail::tell(svc, cat.volhand, "RVR-Error %d telling vol index len...");
  std::array<uint8_t, VOLINDX::kSize> buf = encode(rec);
  if (detail::read_framed(svc, cat.volhand, buf.data(), VOLINDX::kSize - 2, kRvr) ==
      base::kStopped) {
    // At the end there is no record to name: the next rewrite searches.
    st.key = 0;
    st.offset = -1;
    return base::kStopped;
  }
  rec = decode_volume(buf.data());
  // The offset is taken together with the key, so that they always name the
  // same record.
  st.offset = int32_t(offset);
  st.key = rec.volser;
  return base::kDone;
}

base::Result IOMV(Catalog& cat, const Services& svc, RecordOp operation, int32_t& position,
                  VOLINDX& rec) {
  VolumeIndex index(cat, svc);
  return index.perform(operation, position, rec);
}

}  // namespace catalog
