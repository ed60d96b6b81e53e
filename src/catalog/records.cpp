/*
 * Translates the option, file, volume and group records between structs and their stored bytes,
 * using the offset constants of each record type. Options and volumes have a fixed size; file and
 * group records have a fixed part followed by NUL-terminated texts and trailing reserved bytes.
 * For those two, encode trims the texts to the buffer size and works out the length word, and
 * decode accepts records shorter than the fixed part. Each encode and decode pair must list the
 * same fields at the same offsets.
 */
#include "catalog/records.h"

#include <algorithm>
#include <cstring>

namespace catalog {
namespace {

// The array's own length decides how many bytes are copied, so resizing a field in its struct also
// changes how far this writes from p.
template <size_t N, typename T>
void put_bytes(uint8_t* p, const std::array<T, N>& a) {
  for (size_t i = 0; i < N; ++i) p[i] = uint8_t(a[i]);
}
template <size_t N, typename T>
void get_bytes(const uint8_t* p, std::array<T, N>& a) {
  for (size_t i = 0; i < N; ++i) a[i] = T(p[i]);
}

// Reads a NUL-terminated text starting at `pos` within [0, end); `pos` moves
// past the NUL (or to `end` when there is none).
std::string take_text(const uint8_t* p, size_t& pos, size_t end) {
  size_t start = pos;
  while (pos < end && p[pos] != 0) ++pos;
  // With "AB", NUL, "C" and pos 0, this takes "AB" and leaves pos at 3, ready for the next text.
  // Without a NUL, the text simply runs to `end`.
  std::string s(reinterpret_cast<const char*>(p) + start, pos - start);
  if (pos < end) ++pos;
  return s;
}

// The NUL is the only separator between texts, so a NUL inside s would make take_text end the text
// early and shift the ones after it.
void put_text(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

}  // namespace

// Everything but the creation date comes from the member defaults of AOPTREC.
AOPTREC default_options(uint16_t today) {
  AOPTREC rec;
  rec.created = today;
  return rec;
}

std::array<uint8_t, AOPTREC::kSize> encode(const AOPTREC& r) {
  using namespace aopt;
  std::array<uint8_t, AOPTREC::kSize> b{};
  put_u16(&b[kReclen], uint16_t(r.reclen));
  put_bytes(&b[kVersion], r.version);
  b[kArcdrive] = uint8_t(r.arcdrive);
  put_bytes(&b[kArcpath], r.arcpath);
  put_u16(&b[kArcdtype], uint16_t(r.arcdtype));
  put_u16(&b[kLastdisk], uint16_t(r.lastdisk));
  put_u32(&b[kLastleft], uint32_t(r.lastleft));
  put_u16(&b[kHighvol], uint16_t(r.highvol));
  b[kFreevol] = uint8_t(r.freevol);
  b[kCtype] = uint8_t(r.ctype);
  put_bytes(&b[kZero90], r.zero90);
  put_bytes(&b[kArc], r.arc);
  b[kDelafter] = uint8_t(r.delafter);
  b[kAutorest] = uint8_t(r.autorest);
  b[kDosverify] = uint8_t(r.dosverify);
  put_bytes(&b[kVerify], r.verify);
  put_bytes(&b[kSounds], r.sounds);
  put_bytes(&b[kDescr], r.descr);
  b[kDiskcap] = uint8_t(r.diskcap);
  b[kGrpmode] = uint8_t(r.grpmode);
  b[kOverlay] = uint8_t(r.overlay);
  put_u16(&b[kCreated], r.created);
  b[kExpprompt] = uint8_t(r.expprompt);
  b[kTextured] = uint8_t(r.textured);
  b[kIncdel] = uint8_t(r.incdel);
  put_bytes(&b[kFiller], r.filler);
  // Colour sets start 6 bytes apart: set 2 begins at kColors + 12. decode_options uses the same
  // step.
  for (int s = 0; s < kColorSets; ++s) put_bytes(&b[kColors + 6 * size_t(s)], r.colors[size_t(s)]);
  put_bytes(&b[kZero400], r.zero400);
  return b;
}

// Gets no size, so b must point to a complete record of AOPTREC::kSize bytes. Values are taken as
// stored; apply_read_rules is a separate step for the caller.
AOPTREC decode_options(const uint8_t* b) {
  using namespace aopt;
  AOPTREC r;
  r.reclen = get_i16(&b[kReclen]);
  get_bytes(&b[kVersion], r.version);
  r.arcdrive = char(b[kArcdrive]);
  get_bytes(&b[kArcpath], r.arcpath);
  r.arcdtype = get_i16(&b[kArcdtype]);
  r.lastdisk = get_i16(&b[kLastdisk]);
  r.lastleft = get_i32(&b[kLastleft]);
  r.highvol = get_i16(&b[kHighvol]);
  r.freevol = char(b[kFreevol]);
  r.ctype = char(b[kCtype]);
  get_bytes(&b[kZero90], r.zero90);
  get_bytes(&b[kArc], r.arc);
  r.delafter = char(b[kDelafter]);
  r.autorest = char(b[kAutorest]);
  r.dosverify = char(b[kDosverify]);
  get_bytes(&b[kVerify], r.verify);
  get_bytes(&b[kSounds], r.sounds);
  get_bytes(&b[kDescr], r.descr);
  r.diskcap = char(b[kDiskcap]);
  r.grpmode = char(b[kGrpmode]);
  r.overlay = char(b[kOverlay]);
  r.created = get_u16(&b[kCreated]);
  r.expprompt = char(b[kExpprompt]);
  r.textured = char(b[kTextured]);
  r.incdel = char(b[kIncdel]);
  get_bytes(&b[kFiller], r.filler);
  for (int s = 0; s < kColorSets; ++s) get_bytes(&b[kColors + 6 * size_t(s)], r.colors[size_t(s)]);
  get_bytes(&b[kZero400], r.zero400);
  return r;
}

// Replaces particular stored values with ordinary settings. No replacement is itself a value that
// gets replaced, so applying the rules twice changes nothing more.
void apply_read_rules(AOPTREC& rec) {
  if (rec.autorest == 0) rec.autorest = 'N';
  if (rec.incdel == 'X') rec.incdel = 'N';
  if (rec.textured == 'X') rec.textured = 'Y';
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> encode(const FILEINDX& r) {
  using namespace fidx;
  // Starts with just the zeroed fixed part; the texts are appended at kPath, so the fields before
  // it can be filled by offset first.
  std::vector<uint8_t> b(kPath, 0);
  put_u16(&b[kDisknbr], uint16_t(r.disknbr));
  put_u16(&b[kLdisknbr], uint16_t(r.ldisknbr));
  put_u32(&b[kOffset], uint32_t(r.offset));
  put_bytes(&b[kFilename], r.filename);
  b[kRecflag] = uint8_t(r.recflag);
  put_u16(&b[kFdate], r.fdate);
  put_u16(&b[kFtime], r.ftime);
  put_u32(&b[kFsize], uint32_t(r.fsize));
  put_u32(&b[kCheck], uint32_t(r.check));
  put_u16(&b[kFattr], r.fattr);
  put_u32(&b[kCsize], uint32_t(r.csize));
  put_u16(&b[kArcdate], r.arcdate);
  put_u16(&b[kArctime], r.arctime);
  put_u16(&b[kExpdt], r.expdt);
  b[kCtype] = uint8_t(r.ctype);
  b[kBlank49] = uint8_t(r.blank49);
  put_u32(&b[kGroupid], uint32_t(r.groupid));
  b[kTag] = r.tag;
  b[kZero55] = r.zero55;
  put_u16(&b[kRecno], uint16_t(r.recno));
  put_bytes(&b[kFiller], r.filler);
  // Keep the whole record within the buffer: cut the description, then the path.
  size_t room = kBufferSize - kPath;
  // The reserved bytes get their space first, less 2 bytes kept back for the NULs of path and
  // description. With a room of 100, 10 reserved bytes leave 90; a path of 30 takes 31 with its
  // NUL and leaves 59, so the description may have 58 characters.
  std::string reserved = r.reserved.substr(0, room >= 2 ? room - 2 : 0);
  room -= reserved.size();
  std::string path = r.path.substr(0, room - 2);
  room -= path.size() + 1;
  std::string desc = r.desc.substr(0, room - 1);
  put_text(b, path);
  put_text(b, desc);
  b.insert(b.end(), reserved.begin(), reserved.end());
  // Set last, because the length is known only once the texts are in place. It leaves out its own
  // two bytes: a buffer of 120 bytes stores 118.
  put_u16(&b[kReclen], uint16_t(b.size() - 2));
  return b;
}

// Copies only the bytes of the record; whatever lies behind them in buf stays as it was, so
// readers must go by the length word.
void encode_into(const FILEINDX& rec, FileRecord& buf) {
  std::vector<uint8_t> b = encode(rec);
  std::copy(b.begin(), b.end(), buf.begin());
}

// Decodes up to the smaller of `size` and the stored length plus 2: with 512 bytes given and a
// length word of 98, everything from byte 100 on is ignored. Below 2 bytes there is no length word
// to read.
FILEINDX decode_file(const uint8_t* p, size_t size) {
  using namespace fidx;
  // Work on a zero-padded copy of the fixed part so short records decode.
  size_t end = size < 2 ? size : std::min(size, size_t(2) + get_u16(p));
  // Fields that a short record does not reach decode as zero, and the copy never reads past `end`.
  std::array<uint8_t, kPath> b{};
  std::memcpy(b.data(), p, std::min(end, kPath));
  FILEINDX r;
  r.disknbr = get_i16(&b[kDisknbr]);
  r.ldisknbr = get_i16(&b[kLdisknbr]);
  r.offset = get_i32(&b[kOffset]);
  get_bytes(&b[kFilename], r.filename);
  r.recflag = char(b[kRecflag]);
  r.fdate = get_u16(&b[kFdate]);
  r.ftime = get_u16(&b[kFtime]);
  r.fsize = get_i32(&b[kFsize]);
  r.check = get_i32(&b[kCheck]);
  r.fattr = get_u16(&b[kFattr]);
  r.csize = get_i32(&b[kCsize]);
  r.arcdate = get_u16(&b[kArcdate]);
  r.arctime = get_u16(&b[kArctime]);
  r.expdt = get_u16(&b[kExpdt]);
  r.ctype = char(b[kCtype]);
  r.blank49 = char(b[kBlank49]);
  r.groupid = get_i32(&b[kGroupid]);
  r.tag = b[kTag];
  r.zero55 = b[kZero55];
  r.recno = get_u16(&b[kRecno]);
  get_bytes(&b[kFiller], r.filler);
  size_t pos = kPath;
  // If the record ends before kPath, max makes the range empty instead of letting `end` fall below
  // pos, so both texts come out empty.
  r.path = take_text(p, pos, std::max(end, pos));
  r.desc = take_text(p, pos, std::max(end, pos));
  // Whatever follows the two texts is kept as it is, so that encode can write it back.
  r.reserved =
      pos < end ? std::string(reinterpret_cast<const char*>(p) + pos, end - pos) : std::string();
  return r;
}

// ---------------------------------------------------------------------------

std::array<uint8_t, VOLINDX::kSize> encode(const VOLINDX& r) {
  using namespace vidx;
  // Fixed layout without texts: the length word is taken from r.reclen, not worked out as for file
  // and group records.
  std::array<uint8_t, VOLINDX::kSize> b{};
  put_u16(&b[kReclen], uint16_t(r.reclen));
  put_u16(&b[kVolser], uint16_t(r.volser));
  put_u16(&b[kPrev], uint16_t(r.prev));
  put_u16(&b[kNext], uint16_t(r.next));
  put_u16(&b[kStatus], uint16_t(r.status));
  put_u32(&b[kTspace], uint32_t(r.tspace));
  return b;
}

// Reads at fixed offsets without a size check, so b must hold all VOLINDX::kSize bytes.
VOLINDX decode_volume(const uint8_t* b) {
  using namespace vidx;
  VOLINDX r;
  r.reclen = get_i16(&b[kReclen]);
  r.volser = get_i16(&b[kVolser]);
  r.prev = get_i16(&b[kPrev]);
  r.next = get_i16(&b[kNext]);
  r.status = get_i16(&b[kStatus]);
  r.tspace = get_i32(&b[kTspace]);
  return r;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> encode(const GRPINDX& r) {
  using namespace gidx;
  std::vector<uint8_t> b(kGrpdesc, 0);
  put_u32(&b[kGroupid], uint32_t(r.groupid));
  put_u16(&b[kNfiles], uint16_t(r.nfiles));
  put_u32(&b[kNbytes], uint32_t(r.nbytes));
  put_bytes(&b[kZero12], r.zero12);
  b[kRecflag] = r.recflag;
  put_bytes(&b[kGrpname], r.grpname);
  size_t room = kBufferSize - kGrpdesc;
  // One byte is kept back for the NUL of the description. With a room of 50 and 10 reserved bytes,
  // the description may have 39 characters, which fills the buffer exactly.
  std::string reserved = r.reserved.substr(0, room - 1);
  room -= reserved.size();
  put_text(b, r.grpdesc.substr(0, room - 1));
  b.insert(b.end(), reserved.begin(), reserved.end());
  // Worked out from the bytes actually built, so a changed description changes the record length.
  put_u16(&b[kReclen], uint16_t(b.size() - 2));
  return b;
}

// As for file records, bytes of buf behind the encoded record are left untouched.
void encode_into(const GRPINDX& rec, GroupRecord& buf) {
  std::vector<uint8_t> b = encode(rec);
  std::copy(b.begin(), b.end(), buf.begin());
}

// Follows the same scheme as decode_file, with a single text: the stored length limits what is
// read, and a short fixed part is filled up with zeros.
GRPINDX decode_group(const uint8_t* p, size_t size) {
  using namespace gidx;
  size_t end = size < 2 ? size : std::min(size, size_t(2) + get_u16(p));
  std::array<uint8_t, kGrpdesc> b{};
  std::memcpy(b.data(), p, std::min(end, kGrpdesc));
  GRPINDX r;
  r.groupid = get_i32(&b[kGroupid]);
  r.nfiles = get_i16(&b[kNfiles]);
  r.nbytes = get_i32(&b[kNbytes]);
  get_bytes(&b[kZero12], r.zero12);
  r.recflag = b[kRecflag];
  get_bytes(&b[kGrpname], r.grpname);
  size_t pos = kGrpdesc;
  // The max keeps the range empty when the record stops short of kGrpdesc, which gives an empty
  // description.
  r.grpdesc = take_text(p, pos, std::max(end, pos));
  r.reserved =
      pos < end ? std::string(reinterpret_cast<const char*>(p) + pos, end - pos) : std::string();
  return r;
}

}  // namespace catalog
