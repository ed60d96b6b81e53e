/*
 * Converts volume labels between LABELFIL and their 66 stored bytes, answers questions about the
 * catalogue copy a label describes, and builds and parses label file names. encode and
 * decode_label mirror each other through the lbl offsets, so a change to a field must be made in
 * both. The accessors let callers treat the f, v, g and o field groups alike by IndexKind. Nothing
 * here touches a disk or keeps state between calls.
 */
#include "catalog/label.h"

#include <cctype>

#include "base/text_format.h"
#include "catalog/records.h"

namespace catalog {

using catalog::get_i16;
using catalog::get_i32;
using catalog::get_u16;
using catalog::put_u16;
using catalog::put_u32;

// Like the four accessors below, this returns a reference into the label, so callers can assign
// through it. Options has no case of its own: the default branch serves it, and a new IndexKind
// would silently land there too.
char& LABELFIL::marker(IndexKind k) {
  switch (k) {
    case IndexKind::File:
      return findex;
    case IndexKind::Volume:
      return vindex;
    case IndexKind::Group:
      return gindex;
    default:
      return ofile;
  }
}
int32_t& LABELFIL::offset(IndexKind k) {
  switch (k) {
    case IndexKind::File:
      return foffset;
    case IndexKind::Volume:
      return voffset;
    case IndexKind::Group:
      return goffset;
    default:
      return ooffset;
  }
}
int32_t& LABELFIL::size(IndexKind k) {
  switch (k) {
    case IndexKind::File:
      return fsize;
    case IndexKind::Volume:
      return vsize;
    case IndexKind::Group:
      return gsize;
    default:
      return osize;
  }
}
int16_t& LABELFIL::disk(IndexKind k) {
  switch (k) {
    case IndexKind::File:
      return fdisk;
    case IndexKind::Volume:
      return vdisk;
    case IndexKind::Group:
      return gdisk;
    default:
      return odisk;
  }
}
int16_t& LABELFIL::seq(IndexKind k) {
  switch (k) {
    case IndexKind::File:
      return fseq;
    case IndexKind::Volume:
      return vseq;
    case IndexKind::Group:
      return gseq;
    default:
      return oseq;
  }
}

// The offsets cover all 66 bytes without a gap. Signed fields are stored by bit pattern, so a disk
// or seq of -1 goes out as 0xFFFF and decode_label turns it back into -1.
std::array<uint8_t, LABELFIL::kSize> encode(const LABELFIL& r) {
  std::array<uint8_t, LABELFIL::kSize> b{};
  uint8_t* p = b.data();
  put_u16(p + lbl::kReclen, uint16_t(r.reclen));
  put_u16(p + lbl::kVolser, uint16_t(r.volser));
  put_u16(p + lbl::kNext, uint16_t(r.next));
  put_u16(p + lbl::kPrev, uint16_t(r.prev));
  put_u16(p + lbl::kCdate, r.cdate);
  put_u16(p + lbl::kUdate, r.udate);
  p[lbl::kIndxsave] = uint8_t(r.indxsave);
  p[lbl::kFindex] = uint8_t(r.findex);
  p[lbl::kVindex] = uint8_t(r.vindex);
  p[lbl::kGindex] = uint8_t(r.gindex);
  p[lbl::kOfile] = uint8_t(r.ofile);
  p[lbl::kReserved] = r.reserved;
  put_u32(p + lbl::kFoffset, uint32_t(r.foffset));
  put_u32(p + lbl::kVoffset, uint32_t(r.voffset));
  put_u32(p + lbl::kGoffset, uint32_t(r.goffset));
  put_u32(p + lbl::kOoffset, uint32_t(r.ooffset));
  put_u32(p + lbl::kFsize, uint32_t(r.fsize));
  put_u32(p + lbl::kVsize, uint32_t(r.vsize));
  put_u32(p + lbl::kGsize, uint32_t(r.gsize));
  put_u32(p + lbl::kOsize, uint32_t(r.osize));
  put_u16(p + lbl::kFdisk, uint16_t(r.fdisk));
  put_u16(p + lbl::kVdisk, uint16_t(r.vdisk));
  put_u16(p + lbl::kGdisk, uint16_t(r.gdisk));
  put_u16(p + lbl::kOdisk, uint16_t(r.odisk));
  put_u16(p + lbl::kFseq, uint16_t(r.fseq));
  put_u16(p + lbl::kVseq, uint16_t(r.vseq));
  put_u16(p + lbl::kGseq, uint16_t(r.gseq));
  put_u16(p + lbl::kOseq, uint16_t(r.oseq));
  return b;
}

// Takes the bytes as they are: neither reclen nor the markers are checked, so the caller must
// supply a full 66 bytes and judge the values itself.
LABELFIL decode_label(const uint8_t* p) {
  LABELFIL r;
  r.reclen = get_i16(p + lbl::kReclen);
  r.volser = get_i16(p + lbl::kVolser);
  r.next = get_i16(p + lbl::kNext);
  r.prev = get_i16(p + lbl::kPrev);
  r.cdate = get_u16(p + lbl::kCdate);
  r.udate = get_u16(p + lbl::kUdate);
  r.indxsave = char(p[lbl::kIndxsave]);
  r.findex = char(p[lbl::kFindex]);
  r.vindex = char(p[lbl::kVindex]);
  r.gindex = char(p[lbl::kGindex]);
  r.ofile = char(p[lbl::kOfile]);
  r.reserved = p[lbl::kReserved];
  r.foffset = get_i32(p + lbl::kFoffset);
  r.voffset = get_i32(p + lbl::kVoffset);
  r.goffset = get_i32(p + lbl::kGoffset);
  r.ooffset = get_i32(p + lbl::kOoffset);
  r.fsize = get_i32(p + lbl::kFsize);
  r.vsize = get_i32(p + lbl::kVsize);
  r.gsize = get_i32(p + lbl::kGsize);
  r.osize = get_i32(p + lbl::kOsize);
  r.fdisk = get_i16(p + lbl::kFdisk);
  r.vdisk = get_i16(p + lbl::kVdisk);
  r.gdisk = get_i16(p + lbl::kGdisk);
  r.odisk = get_i16(p + lbl::kOdisk);
  r.fseq = get_i16(p + lbl::kFseq);
  r.vseq = get_i16(p + lbl::kVseq);
  r.gseq = get_i16(p + lbl::kGseq);
  r.oseq = get_i16(p + lbl::kOseq);
  return r;
}

// Whatever is not set here comes from the member defaults of LABELFIL, so changing those defaults
// changes every new label.
LABELFIL fresh_label(int16_t volser, int16_t prev, uint16_t today) {
  LABELFIL r;
  r.volser = volser;
  r.prev = prev;
  r.cdate = r.udate = today;
  return r;
}

// The test on prev matters because unused disk fields hold -1: without it, a prev of -1 would
// match them.
bool continuation_only(const LABELFIL& r) {
  // A first volume (prev 0) or a damaged prev can never name a predecessor.
  if (r.indxsave != 'Y' || r.prev <= 0) return false;
  // One match is enough. On volume 4 with prev 3, an fdisk of 3 says that the file index copy
  // began on volume 3, even if the other members lie on volume 4.
  return r.fdisk == r.prev || r.vdisk == r.prev || r.gdisk == r.prev || r.odisk == r.prev;
}

// The fixed order decides if several seq fields are 1. With fseq 2 and vseq 1 the result is
// voffset; when false is returned, offset keeps its old value.
bool first_copy_offset(const LABELFIL& r, int32_t& offset) {
  // The comma expression stores the offset first and then yields true as the return value.
  if (r.fseq == 1) return offset = r.foffset, true;
  if (r.vseq == 1) return offset = r.voffset, true;
  if (r.gseq == 1) return offset = r.goffset, true;
  if (r.oseq == 1) return offset = r.ooffset, true;
  return false;
}

// The path follows the colon directly, so arcpath must bring its own leading and trailing
// backslash. Drive A, path "\" and volume 7 give A:\VOL_0007.VOL.
std::string label_path(char drive, const std::string& arcpath, int volume) {
  return base::strprintf("%c:%sVOL_%04d.VOL", drive, arcpath.c_str(), volume);
}

// Expects a bare file name without drive or path. Letter case does not matter, and what follows
// the four digits is not looked at.
int label_number(const std::string& name) {
  if (name.size() < 8) return kNoLabelNumber;
  // The cast keeps characters above 127 from reaching toupper as negative values, for which its
  // behaviour is undefined; isdigit below needs the same.
  for (int i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "VOL_"[i]) return kNoLabelNumber;
  int n = 0;
  for (int i = 4; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return kNoLabelNumber;
    // For VOL_0012 n goes 0, 0, 1, 12. VOL_0000 gives 0, which stays distinct from kNoLabelNumber.
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace catalog
