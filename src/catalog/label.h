// The volume label file VOL_nnnn.VOL: one 66-byte LABELFIL record that says
// which volume a diskette is, which volumes come before and after it, and
// where the last catalogue copy saved on the chain lies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace catalog {

namespace lbl {
constexpr size_t kReclen = 0, kVolser = 2, kNext = 4, kPrev = 6, kCdate = 8, kUdate = 10,
                 kIndxsave = 12, kFindex = 13, kVindex = 14, kGindex = 15, kOfile = 16,
                 kReserved = 17, kFoffset = 18, kVoffset = 22, kGoffset = 26, kOoffset = 30,
                 kFsize = 34, kVsize = 38, kGsize = 42, kOsize = 46, kFdisk = 50, kVdisk = 52,
                 kGdisk = 54, kOdisk = 56, kFseq = 58, kVseq = 60, kGseq = 62, kOseq = 64,
                 kSize = 66;
}  // namespace lbl
static_assert(lbl::kOseq + 2 == lbl::kSize && lbl::kSize == 66);
static_assert(lbl::kOfile + 1 == lbl::kReserved && lbl::kReserved + 1 == lbl::kFoffset);
static_assert(lbl::kOsize + 4 == lbl::kFdisk && lbl::kOdisk + 2 == lbl::kFseq);

// One of the four catalogue files whose copy a label can describe, in the
// order the label's field groups are laid out (f, v, g, o).
enum class IndexKind { File = 0, Volume = 1, Group = 2, Options = 3 };

struct LABELFIL {
  static constexpr size_t kSize = lbl::kSize;

  int16_t reclen = 64;
  int16_t volser = 0;
  int16_t next = 0;
  int16_t prev = 0;
  uint16_t cdate = 0;
  uint16_t udate = 0;
  char indxsave = 'N';
  char findex = '-';
  char vindex = '-';
  char gindex = '-';
  char ofile = '-';
  uint8_t reserved = 0;
  int32_t foffset = 0, voffset = 0, goffset = 0, ooffset = 0;
  int32_t fsize = 0, vsize = 0, gsize = 0, osize = 0;
  int16_t fdisk = -1, vdisk = -1, gdisk = -1, odisk = -1;
  int16_t fseq = -1, vseq = -1, gseq = -1, oseq = -1;

  // The field group of one kind (marker, offset, size, disk, seq).
  char& marker(IndexKind k);
  int32_t& offset(IndexKind k);
  int32_t& size(IndexKind k);
  int16_t& disk(IndexKind k);
  int16_t& seq(IndexKind k);
};

std::array<uint8_t, LABELFIL::kSize> encode(const LABELFIL& rec);
LABELFIL decode_label(const uint8_t* bytes);  // exactly 66 bytes

// A fresh label: indxsave 'N', markers '-', offsets 0, disk and seq fields
// -1, next 0, both dates `today`. Sizes are left 0.
LABELFIL fresh_label(int16_t volser, int16_t prev, uint16_t today);

// True when the label describes a catalogue copy that began on the volume
// before it (`indxsave` 'Y' and a disk field equal to `prev`): the volume
// then holds nothing but the tail of that copy.
bool continuation_only(const LABELFIL& rec);

// Offset of the catalogue copy member written first (seq 1, fields looked at
// in the order f, v, g, o). False when no seq field is 1.
[[nodiscard]] bool first_copy_offset(const LABELFIL& rec, int32_t& offset);

// "%c:%sVOL_%04d.VOL".
std::string label_path(char drive, const std::string& arcpath, int volume);
// The volume number of a label file name "VOL_nnnn.VOL" (the four digits
// after "VOL_"); kNoLabelNumber when the name does not have four digits there.
constexpr int kNoLabelNumber = -1;
[[nodiscard]] int label_number(const std::string& name);

}  // namespace catalog
