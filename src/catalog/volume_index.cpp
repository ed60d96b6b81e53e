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
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.volhand, int32_t(offset), dos::Whence::Start, pos);
  if (err != 0) immediate_stop_dos(svc, "IOMV-seek error on VOLHAND", err);
}

void rewind(Catalog& cat, const Services& svc) {
  seek_to(cat, svc, 0);
  cat.volix.read_count = 0;
  cat.volix.key = 0;
  cat.volix.offset = -1;
  cat.volix.in_step = true;
}

void write_record(Catalog& cat, const Services& svc, const VOLINDX& rec, const char* error,
                  const char* full) {
  auto bytes = encode(rec);
  uint32_t written = 0;
  int err = svc.dos.write(cat.volhand, bytes.data(), uint32_t(bytes.size()), written);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(error, err), err);
  if (written < bytes.size()) immediate_stop(svc, full);
}

// Reads from the beginning until the record of `volser`. 0, or -1 at the end.
int search(Catalog& cat, const Services& svc, int16_t volser, VOLINDX& into) {
  VolumeIndexState& st = cat.volix;
  rewind(cat, svc);
  for (;;) {
    if (RVR(cat, svc, into) == -1) {
      st.read_count = -1;
      return -1;
    }
    ++st.read_count;
    if (into.volser == volser) return 0;
  }
}

int read_at(Catalog& cat, const Services& svc, int32_t& position, VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  if (position < 0) position = 0;
  if (position <= st.read_count || position < 1 || st.read_count < 1 || !st.in_step)
    rewind(cat, svc);
  while (st.read_count != position + 1) {
    if (RVR(cat, svc, rec) == -1) {
      st.read_count = -1;
      return -1;
    }
    ++st.read_count;
  }
  position = st.read_count;
  return 0;
}

}  // namespace

int RVR(Catalog& cat, const Services& svc, VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  const uint32_t offset = detail::tell(svc, cat.volhand, "RVR-Error %d telling vol index len...");
  std::array<uint8_t, VOLINDX::kSize> buf = encode(rec);
  if (detail::read_framed(svc, cat.volhand, buf.data(), VOLINDX::kSize - 2, kRvr) == -1) {
    // At the end there is no record to name: the next rewrite searches.
    st.key = 0;
    st.offset = -1;
    return -1;
  }
  rec = decode_volume(buf.data());
  // The offset is taken together with the key, so that they always name the
  // same record.
  st.offset = int32_t(offset);
  st.key = rec.volser;
  return 0;
}

int IOMV(Catalog& cat, const Services& svc, char operation, int32_t& position, VOLINDX& rec) {
  VolumeIndexState& st = cat.volix;
  if (operation == 'A') refuse_damaged_indexes(cat, svc);
  switch (operation) {
    case 'F':
      position = 0;
      return read_at(cat, svc, position, rec);
    case 'G':
      return read_at(cat, svc, position, rec);
    case 'K': {
      const int16_t wanted = rec.volser;
      st.key = 0;
      if (search(cat, svc, wanted, rec) == -1) return -1;
      position = st.read_count;
      return 0;
    }
    case 'U': {
      if (rec.volser != st.key || st.key == 0 || st.offset < 0) {
        st.key = 0;
        VOLINDX found;
        if (search(cat, svc, rec.volser, found) == -1) return -1;
      } else {
        // Rewritten without a search: the file will no longer stand after
        // the last record read.
        st.in_step = false;
      }
      seek_to(cat, svc, uint32_t(st.offset));
      write_record(cat, svc, rec, "IOMV-Error %d updating vol index file...",
                   "IOMV-Disk Full.  Unable to update vol index record");
      st.key = rec.volser;
      position = st.read_count;
      return 0;
    }
    case 'A': {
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
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace catalog
