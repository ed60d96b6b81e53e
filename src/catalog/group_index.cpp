/*
 * Reads, rewrites, marks and appends group records by scanning one open handle, cat.grphand, from
 * front to back. IOMG builds a GroupIndex whose perform leads to read_live_after, write_over or
 * append_group, and these fetch records through RGR. They share cat.grpix: `current` is the number
 * of the last live record reached, and `in_step` tells whether the handle still stands just behind
 * it. Code that moves the handle elsewhere must clear in_step, or the next sequential read starts
 * at the wrong place. Reading by number relies on live groupids rising through the file, as
 * append_group hands them out.
 */
#include "catalog/group_index.h"

#include <algorithm>

#include "base/text_format.h"
#include "catalog/framing.h"

namespace catalog {
namespace {

constexpr detail::FramedMessages kRgr{
    "RGR-Error %d reading group index len...",
    "RGR-Error %d reading group index file...",
    "RGR-Incorrect length, expected %d, received %d",
    "RGR-Damaged group index, record length %d larger than %d",
};

// The length word does not count its own two bytes: a stored length of 40 means 42 bytes in the
// file.
size_t framed_size(const GroupRecord& rec) { return size_t(get_u16(rec.data())) + 2; }
int32_t groupid_of(const GroupRecord& rec) { return get_i32(&rec[gidx::kGroupid]); }
bool deleted(const GroupRecord& rec) { return rec[gidx::kRecflag] == 'D'; }

// Handle and state change together: current 0 means that no live record has been reached yet, and
// in_step holds because the handle stands at the start.
void rewind(Catalog& cat, const Services& svc) {
  detail::seek_to(svc, cat.grphand, 0, "IOMG-seek error on GRPHAND");
  cat.grpix.current = 0;
  cat.grpix.in_step = true;
}

base::Result read_live_after(Catalog& cat, const Services& svc, int32_t& key, GroupRecord& rec) {
  GroupIndexState& st = cat.grpix;
  if (key < 0) key = 0;
  // Reading on from the handle's position works only when the wanted record lies ahead. A smaller
  // key, an end of file met earlier (current -1) or a handle moved by an append needs a fresh
  // scan.
  if (key < st.current || key < 1 || st.current < 1 || !st.in_step) rewind(cat, svc);
  // With key 2 and stored groups 1, 2, 3 (deleted) and 5, the scan passes 1 and 2, skips 3 without
  // touching current, and stops at 5.
  while (st.current <= key) {
    if (RGR(cat, svc, st.stored) == base::kStopped) {
      st.current = -1;
      return base::kStopped;
    }
    if (deleted(st.stored)) continue;
    st.current = groupid_of(st.stored);
  }
  std::copy_n(st.stored.begin(), framed_size(st.stored), rec.begin());
  key = st.current;
  return base::kDone;
}

// Rewrites the live record whose groupid equals rec's, or marks it deleted
// (then `rec` receives the stored record with its mark).
base::Result write_over(Catalog& cat, const Services& svc, bool mark_deleted, int32_t& key,
                        GroupRecord& rec) {
  GroupIndexState& st = cat.grpix;
  const int32_t wanted = groupid_of(rec);
  rewind(cat, svc);
  uint32_t noted = 0;
  for (;;) {
    // Noted before each read, because RGR leaves the handle behind the record and the update has
    // to go back to its first byte.
    noted = detail::tell(svc, cat.grphand, "IOMG-tell error on GRPHAND");
    if (RGR(cat, svc, st.stored) == base::kStopped) {
      st.current = -1;
      return base::kStopped;
    }
    if (deleted(st.stored)) continue;
    st.current = groupid_of(st.stored);
    if (st.current == wanted) break;
  }
  // Records lie back to back, so a different length would overwrite part of the next one or leave
  // stray bytes before it.
  if (get_u16(rec.data()) != get_u16(st.stored.data()))
    immediate_stop(svc, "IOMG-not allowed to change group index record size");
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.grphand, int32_t(noted), dos::Whence::Start, pos);
  if (err != 0)
    immediate_stop_dos(svc, base::strprintf("IOMG-Error %d positioning file for update...", err),
                       err);
  if (mark_deleted) {
    // The caller's record served only for its number and length; what goes back to the file is the
    // stored content with its flag changed.
    std::copy_n(st.stored.begin(), framed_size(st.stored), rec.begin());
    rec[gidx::kRecflag] = 'D';
  }
  detail::write_whole(svc, cat.grphand, rec.data(), uint32_t(framed_size(rec)),
                      "IOMG-Error %d updating group index file...",
                      "IOMG-Disk Full.  Unable to write group index record");
  // The write ended where the stored record ends, so the handle is in step and ReadNext can go on
  // from this key.
  key = st.current;
  return base::kDone;
}

// Highest groupid of a live record, 0 when there is none.
int32_t highest_live(Catalog& cat, const Services& svc) {
  uint32_t pos = 0;
  int err = svc.dos.seek(cat.grphand, 0, dos::Whence::Start, pos);
  if (err != 0)
    immediate_stop_dos(
        svc, base::strprintf("IOMG-Error %d seeking to begin of group index file...", err), err);
  // The scan moves the handle but leaves current and stored alone, so the next sequential read
  // must rewind.
  cat.grpix.in_step = false;
  int32_t highest = 0;
  GroupRecord buf{};
  while (RGR(cat, svc, buf) == base::kDone)
    if (!deleted(buf)) highest = std::max(highest, groupid_of(buf));
  return highest;
}

base::Result append_group(Catalog& cat, const Services& svc, GroupRecord& rec) {
  GroupIndexState& st = cat.grpix;
  if (get_u16(rec.data()) > gidx::kMaxReclen)
    immediate_stop(svc, base::strprintf("IOMG-Invalid group index record length %d",
                                        int(get_u16(rec.data()))));
  if (!st.next_known) {
    // With live groups 1 and 4 and a deleted 6, the first count gives 5. A later recheck with next
    // at 7 keeps 7, since the larger value wins.
    st.next = highest_live(cat, svc) + 1;
    st.next_known = true;
  } else if (st.next_recheck) {
    // The file may have been replaced while the catalogue was closed (a
    // clean or a rebuild): never give a number a live group already has.
    st.next = std::max(st.next, highest_live(cat, svc) + 1);
  }
  st.next_recheck = false;
  refuse_damaged_indexes(cat, svc);
  uint32_t pos = 0;
  // The offset of the end is also the length to which append_whole cuts the file back if the write
  // fails.
  int err = svc.dos.seek(cat.grphand, 0, dos::Whence::End, pos);
  if (err != 0)
    immediate_stop_dos(svc, base::strprintf("IOMG-Error %d positioning group index file...", err),
                       err);
  st.in_step = false;
  put_u32(&rec[gidx::kGroupid], uint32_t(st.next));
  detail::append_whole(svc, cat.grphand, rec.data(), uint32_t(framed_size(rec)), pos,
                       "IOMG-Error %d writing group index file...",
                       "IOMG-Disk Full.  Unable to write group index record");
  ++st.next;
  return base::kDone;
}

// The group index's side of IOMG: live records by their group number.
class GroupIndex : public detail::RecordIndex<GroupRecord> {
 public:
  using RecordIndex::RecordIndex;

 protected:
  base::Result read_first(int32_t& key, GroupRecord& rec) override {
    cat_.grpix.current = 0;
    return read_next(key, rec);
  }
  base::Result read_next(int32_t& key, GroupRecord& rec) override {
    return read_live_after(cat_, svc_, key, rec);
  }
  base::Result rewrite(int32_t& key, GroupRecord& rec) override {
    return write_over(cat_, svc_, false, key, rec);
  }
  base::Result mark_deleted(int32_t& key, GroupRecord& rec) override {
    return write_over(cat_, svc_, true, key, rec);
  }
  base::Result append(GroupRecord& rec) override { return append_group(cat_, svc_, rec); }
};

}  // namespace

base::Result RGR(Catalog& cat, const Services& svc, GroupRecord& rec) {
  return detail::read_framed(svc, cat.grphand, rec.data(), gidx::kMaxReclen, kRgr);
}

base::Result IOMG(Catalog& cat, const Services& svc, RecordOp operation, int32_t& key,
                  GroupRecord& rec) {
  GroupIndex index(cat, svc);
  return index.perform(operation, key, rec);
}

base::Result IOMG(Catalog& cat, const Services& svc, RecordOp operation, int32_t& key,
                  GRPINDX& rec) {
  GroupRecord buf{};
  // Encoding works out the record length anew, so a Rewrite whose texts changed in length is
  // stopped by the size check in write_over.
  encode_into(rec, buf);
  const base::Result result = IOMG(cat, svc, operation, key, buf);
  // After a Rewrite the buffer still holds what the caller passed in. For Append the decoding
  // brings back the groupid just assigned.
  if (result == base::kDone && operation != RecordOp::Rewrite)
    rec = decode_group(buf.data(), buf.size());
  return result;
}

}  // namespace catalog
