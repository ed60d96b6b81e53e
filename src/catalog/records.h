// The catalogue records as they lie on disk: AOPTREC (options and status),
// FILEINDX (file index), VOLINDX (volume index) and GRPINDX (group index).
// Every record is a plain struct with an explicit little-endian encoder and
// decoder that place each field at its offset; bytes the program does not
// interpret (fillers, reserved bytes) are kept so that a record read and
// written back is unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/le.h"

namespace catalog {
// Records are encoded through the base layer's little-endian fields.
using base::get_i16;
using base::get_i32;
using base::get_u16;
using base::get_u32;
using base::put_u16;
using base::put_u32;

// Fixed-width NUL-terminated text fields.
template <size_t N>
std::string text_of(const std::array<char, N>& field) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field.data(), n);
}
// Stores `value` cut to N-1 characters, NUL-padded.
template <size_t N>
void set_text(std::array<char, N>& field, const std::string& value) {
  field.fill('\0');
  for (size_t i = 0; i < value.size() && i + 1 < N; ++i) field[i] = value[i];
}

// ---------------------------------------------------------------------------
// AOPTREC: the options and status record, 430 bytes.

namespace aopt {
constexpr size_t kReclen = 0, kVersion = 2, kArcdrive = 10, kArcpath = 11, kArcdtype = 78,
                 kLastdisk = 80, kLastleft = 82, kHighvol = 86, kFreevol = 88, kCtype = 89,
                 kZero90 = 90, kArc = 92, kDelafter = 96, kAutorest = 97, kDosverify = 98,
                 kVerify = 99, kSounds = 101, kDescr = 103, kDiskcap = 105, kGrpmode = 106,
                 kOverlay = 107, kCreated = 108, kExpprompt = 110, kTextured = 111, kIncdel = 112,
                 kFiller = 113, kColors = 310, kZero400 = 400, kSize = 430;
}  // namespace aopt

constexpr int kColorSets = 15;
using ColorSet = std::array<uint8_t, 6>;  // normal, highlight, border, reverse, 2 carried along
using ColorTable = std::array<ColorSet, kColorSets>;

// The default colour sets of a colour display; sets 2 and 6-10 are unused
// and zero. Inline so the colour screens share it without the catalogue.
inline ColorTable default_colors() {
  ColorTable t{};
  t[0] = {27, 31, 30, 30, 30, 27};
  t[1] = {48, 62, 63, 3, 0, 0};
  t[3] = {113, 116, 112, 7, 0, 0};
  t[4] = {78, 79, 79, 112, 0, 0};
  t[5] = {113, 126, 121, 11, 0, 0};
  t[11] = {30, 29, 31, 112, 0, 0};
  t[12] = {78, 79, 79, 78, 0, 0};
  t[13] = {48, 49, 63, 3, 0, 0};
  t[14] = {113, 126, 127, 30, 0, 0};
  return t;
}

struct AOPTREC {
  static constexpr size_t kSize = aopt::kSize;

  int16_t reclen = 428;
  std::array<char, 8> version{'Z', 'T', '1', '.', '0', 0, 0, 0};
  char arcdrive = 'A';
  std::array<char, 67> arcpath{};
  int16_t arcdtype = 4;
  int16_t lastdisk = 0;
  int32_t lastleft = 0;
  int16_t highvol = 0;
  char freevol = 'N';
  char ctype = 'N';
  std::array<uint8_t, 2> zero90{};
  std::array<char, 4> arc{'A', 'R', 'C', 0};
  char delafter = 'A';
  char autorest = 'N';
  char dosverify = 'N';
  std::array<char, 2> verify{'N', 0};
  std::array<char, 2> sounds{'Y', 0};
  std::array<char, 2> descr{'A', 0};
  char diskcap = '0';
  char grpmode = 'A';
  char overlay = 'A';
  uint16_t created = 0;  // DOS packed date
  char expprompt = 'N';
  char textured = 'Y';
  char incdel = 'N';
  std::array<char, 197> filler = filled_x();
  ColorTable colors = default_colors();
  std::array<uint8_t, 30> zero400{};

 private:
  static std::array<char, 197> filled_x() {
    std::array<char, 197> f;
    f.fill('X');
    return f;
  }
};

// The record written when the options file is created.
AOPTREC default_options(uint16_t today);
std::array<uint8_t, AOPTREC::kSize> encode(const AOPTREC& rec);
AOPTREC decode_options(const uint8_t* bytes);  // 430 bytes
// autorest 0 -> 'N', incdel 'X' -> 'N', textured 'X' -> 'Y'.
void apply_read_rules(AOPTREC& rec);

// ---------------------------------------------------------------------------
// FILEINDX: one archived file. A length word, the 74-byte fixed part, then
// `path`, `desc` and two reserved empty strings, each NUL-terminated.

namespace fidx {
constexpr size_t kReclen = 0, kDisknbr = 2, kLdisknbr = 4, kOffset = 6, kFilename = 10,
                 kRecflag = 23, kFdate = 24, kFtime = 26, kFsize = 28, kCheck = 32, kFattr = 36,
                 kCsize = 38, kArcdate = 42, kArctime = 44, kExpdt = 46, kCtype = 48, kBlank49 = 49,
                 kGroupid = 50, kTag = 54, kZero55 = 55, kRecno = 56, kFiller = 58, kPath = 74;
constexpr size_t kMaxReclen = 576;   // the longest body a record buffer holds
constexpr size_t kBufferSize = 578;  // length word + longest body
// DISK.FIL copies carry the record's number in the file index in 32 bits:
// the low word at kRecno, the high word over the first two filler bytes,
// so an index of any length is reached. The file index keeps its zero
// `recno` and its 'X' filler.
constexpr size_t kRecnoHigh = kFiller;
}  // namespace fidx

// The number of the file index record a DISK.FIL copy came from.
inline int32_t work_recno(const uint8_t* rec) {
  return int32_t(uint32_t(get_u16(rec + fidx::kRecno)) | uint32_t(get_u16(rec + fidx::kRecnoHigh))
                                                             << 16);
}
inline void put_work_recno(uint8_t* rec, int32_t n) {
  put_u16(rec + fidx::kRecno, uint16_t(uint32_t(n) & 0xFFFFu));
  put_u16(rec + fidx::kRecnoHigh, uint16_t(uint32_t(n) >> 16));
}

// A raw file index record: length word and body, as stored.
using FileRecord = std::array<uint8_t, fidx::kBufferSize>;

struct FILEINDX {
  int16_t disknbr = 0;
  int16_t ldisknbr = 0;
  int32_t offset = 0;
  std::array<char, 13> filename{};
  char recflag = ' ';
  uint16_t fdate = 0;
  uint16_t ftime = 0;
  int32_t fsize = 0;
  int32_t check = 0;
  uint16_t fattr = 0;
  int32_t csize = 0;
  uint16_t arcdate = 0;
  uint16_t arctime = 0;
  uint16_t expdt = 0;
  char ctype = 'N';
  char blank49 = ' ';
  int32_t groupid = 0;
  uint8_t tag = 0;
  uint8_t zero55 = 0;
  int32_t recno = 0;  // the stored word; Selection::record gives a copy's whole number
  std::array<char, 16> filler = filled_x();
  std::string path;
  std::string desc;
  std::string reserved{'\0', '\0'};  // whatever follows the NUL of `desc`

  // Bytes after the length word: 76 + path + desc with the usual tail.
  size_t reclen() const {
    return fidx::kPath - 2 + path.size() + 1 + desc.size() + 1 + reserved.size();
  }

 private:
  static std::array<char, 16> filled_x() {
    std::array<char, 16> f;
    f.fill('X');
    return f;
  }
};

// Encodes with reclen computed from the texts. Texts too long for the
// 578-byte buffer are cut (the description first).
std::vector<uint8_t> encode(const FILEINDX& rec);
// Writes the encoding into a record buffer (unused bytes left as they were).
void encode_into(const FILEINDX& rec, FileRecord& buf);
// Decodes a length word and body; reads at most `size` bytes and never past
// the stored reclen. Missing bytes read as zero, texts end at their NUL or at
// the end of the record.
FILEINDX decode_file(const uint8_t* bytes, size_t size);

// ---------------------------------------------------------------------------
// VOLINDX: one archive volume, 14 bytes.

namespace vidx {
constexpr size_t kReclen = 0, kVolser = 2, kPrev = 4, kNext = 6, kStatus = 8, kTspace = 10,
                 kSize = 14;
}  // namespace vidx

struct VOLINDX {
  static constexpr size_t kSize = vidx::kSize;
  int16_t reclen = 12;
  int16_t volser = 0;
  int16_t prev = 0;
  int16_t next = 0;
  int16_t status = 0;
  int32_t tspace = 0;
};

std::array<uint8_t, VOLINDX::kSize> encode(const VOLINDX& rec);
VOLINDX decode_volume(const uint8_t* bytes);  // 14 bytes

// ---------------------------------------------------------------------------
// GRPINDX: one group. A length word, a 32-byte fixed part, `grpdesc` and one
// reserved empty string.

namespace gidx {
constexpr size_t kReclen = 0, kGroupid = 2, kNfiles = 6, kNbytes = 8, kZero12 = 12, kRecflag = 18,
                 kGrpname = 19, kGrpdesc = 34;
constexpr size_t kMaxDesc = 44;
constexpr size_t kBufferSize = 80;  // the largest record: a 44-character description
constexpr size_t kMaxReclen = kBufferSize - 2;
}  // namespace gidx

using GroupRecord = std::array<uint8_t, gidx::kBufferSize>;

struct GRPINDX {
  int32_t groupid = 0;
  int16_t nfiles = 0;
  int32_t nbytes = 0;
  std::array<uint8_t, 6> zero12{};
  uint8_t recflag = 0;
  std::array<char, 15> grpname{};
  std::string grpdesc;
  std::string reserved{'\0'};  // whatever follows the NUL of `grpdesc`

  // 34 + the length of the description, with the usual tail.
  size_t reclen() const { return gidx::kGrpdesc - 2 + grpdesc.size() + 1 + reserved.size(); }
};

// Encodes with reclen computed; a description too long for the 80-byte
// buffer is cut.
std::vector<uint8_t> encode(const GRPINDX& rec);
void encode_into(const GRPINDX& rec, GroupRecord& buf);
GRPINDX decode_group(const uint8_t* bytes, size_t size);

// Compile-time layout checks: each table ends where the next field begins
// and the fixed sizes are the ones the files use.
static_assert(aopt::kFiller + 197 == aopt::kColors &&
              aopt::kColors + 6 * kColorSets == aopt::kZero400 &&
              aopt::kZero400 + 30 == aopt::kSize && aopt::kSize == 430);
static_assert(aopt::kArcpath + 67 == aopt::kArcdtype && aopt::kIncdel + 1 == aopt::kFiller);
static_assert(fidx::kFiller + 16 == fidx::kPath && fidx::kPath == 74 && fidx::kBufferSize == 578);
static_assert(vidx::kTspace + 4 == vidx::kSize && vidx::kSize == 14);
static_assert(gidx::kGrpname + 15 == gidx::kGrpdesc &&
              gidx::kGrpdesc + gidx::kMaxDesc + 2 == gidx::kBufferSize);

}  // namespace catalog
