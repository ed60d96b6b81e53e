/*
 * Checks the volume label record in both directions against one fixed 66-byte image, so a field
 * moved in the encoder shows up even if the decoder moved with it. The sample record and the byte
 * vector describe the same label and have to change together. The remaining tests cover a new
 * label's defaults, the rules that read meaning out of the disk and sequence fields, and the
 * conversion between volume numbers and file names.
 */
#include "catalog/label.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using catalog::LABELFIL;

// A label with a distinct value in every field, and its 66 bytes written
// out by hand.
LABELFIL sample() {
  LABELFIL l;
  l.volser = 0x0105;
  l.next = 0x0106;
  l.prev = 0x0104;
  l.cdate = 0x5A94;
  l.udate = 0x5A95;
  l.indxsave = 'Y';
  l.findex = 'F';
  l.vindex = 'V';
  l.gindex = 'G';
  l.ofile = 'O';
  l.foffset = 0x11223344;
  l.voffset = 0x01020304;
  l.goffset = 0x0A0B0C0D;
  l.ooffset = 0x00000010;
  l.fsize = 0x00001234;
  l.vsize = 0x0000002A;
  l.gsize = 0x00000055;
  l.osize = 0x000001AE;
  l.fdisk = 5;
  l.vdisk = 5;
  l.gdisk = 4;
  // The -1 in odisk and oseq checks signed fields: both must come out as FF FF.
  l.odisk = -1;
  l.fseq = 4;
  l.vseq = 2;
  l.gseq = 3;
  l.oseq = -1;
  return l;
}

// Numbers are stored low byte first, so volser 0x0105 is 05 01. The length word leaves itself out:
// 66 bytes in all, 64 recorded.
const std::vector<uint8_t> kSampleBytes = {
    0x40, 0x00,                                      // reclen 64
    0x05, 0x01,                                      // volser
    0x06, 0x01,                                      // next
    0x04, 0x01,                                      // prev
    0x94, 0x5A,                                      // cdate
    0x95, 0x5A,                                      // udate
    'Y',  'F',  'V',  'G',  'O',                     // indxsave and the markers
    0x00,                                            // reserved
    0x44, 0x33, 0x22, 0x11,                          // foffset
    0x04, 0x03, 0x02, 0x01,                          // voffset
    0x0D, 0x0C, 0x0B, 0x0A,                          // goffset
    0x10, 0x00, 0x00, 0x00,                          // ooffset
    0x34, 0x12, 0x00, 0x00,                          // fsize
    0x2A, 0x00, 0x00, 0x00,                          // vsize
    0x55, 0x00, 0x00, 0x00,                          // gsize
    0xAE, 0x01, 0x00, 0x00,                          // osize
    0x05, 0x00, 0x05, 0x00, 0x04, 0x00, 0xFF, 0xFF,  // fdisk vdisk gdisk odisk
    0x04, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF,  // fseq vseq gseq oseq
};

TEST(Label, EncodesEveryFieldAtItsOffset) {
  ASSERT_EQ(kSampleBytes.size(), 66u);
  auto b = catalog::encode(sample());
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), kSampleBytes);
}

TEST(Label, DecodesHandWrittenBytes) {
  LABELFIL l = catalog::decode_label(kSampleBytes.data());
  // Encoding the decoded label again compares every byte, including fields that the single checks
  // below don't name.
  auto again = catalog::encode(l);
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), kSampleBytes);
  EXPECT_EQ(l.volser, 0x105);
  EXPECT_EQ(l.odisk, -1);
  EXPECT_EQ(l.foffset, 0x11223344);
  EXPECT_EQ(l.gseq, 3);
}

TEST(Label, FreshLabel) {
  // The arguments are volser 7, prev 6 and the date, which goes into both cdate and udate. next
  // stays 0.
  auto b = catalog::encode(catalog::fresh_label(7, 6, 0x5A94));
  const std::vector<uint8_t> want = {
      0x40, 0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x00, 0x94, 0x5A, 0x94, 0x5A,
      'N',  '-',  '-',  '-',  '-',  0x00, 0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // offsets
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,                             // sizes (not set)
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // disks -1
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // seqs -1
  };
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want);
}

TEST(Label, ContinuationOnlyAndFirstCopyOffset) {
  // The result is true when a copy is described and odisk equals a real previous volume. The last
  // row has odisk equal to prev, both -1, and must still be false, so equality alone is not
  // enough.
  struct Case {
    char indxsave;
    int16_t prev, fdisk, vdisk, gdisk, odisk;
    bool continuation;
  };
  const Case cases[] = {
      {'Y', 5, 6, 6, 6, 5, true},   // options copy began on the previous volume
      {'Y', 5, 6, 6, 6, 6, false},  // the whole copy is here
      {'N', 5, 6, 6, 6, 5, false},  // no copy described
      {'Y', 0, -1, -1, -1, -1, false},
      {'Y', -1, -1, -1, -1, -1, false},  // damaged prev names no volume
  };
  for (const Case& c : cases) {
    LABELFIL l;
    l.indxsave = c.indxsave;
    l.prev = c.prev;
    l.fdisk = c.fdisk;
    l.vdisk = c.vdisk;
    l.gdisk = c.gdisk;
    l.odisk = c.odisk;
    EXPECT_EQ(catalog::continuation_only(l), c.continuation) << c.indxsave << c.prev << c.odisk;
  }

  // The sample's sequence numbers are 4, 2, 3 and -1. None is 1, so there is no first part to
  // locate and the call returns false.
  LABELFIL l = sample();
  int32_t offset = -1;
  EXPECT_FALSE(catalog::first_copy_offset(l, offset));
  l.vseq = 1;
  l.oseq = 1;  // f, v, g, o: the volume index's comes first
  ASSERT_TRUE(catalog::first_copy_offset(l, offset));
  EXPECT_EQ(offset, 0x01020304);
}

TEST(Label, NamesAndNumbers) {
  // The directory is put in as given, with a backslash added only where it lacks one: "\\" stays
  // single and "" gives a path relative to the drive's current directory. Numbers are padded to
  // four digits.
  EXPECT_EQ(catalog::label_path('A', "\\", 7), "A:\\VOL_0007.VOL");
  EXPECT_EQ(catalog::label_path('B', "", 1234), "B:VOL_1234.VOL");
  EXPECT_EQ(catalog::label_path('A', "\\ARC\\", 12), "A:\\ARC\\VOL_0012.VOL");
  EXPECT_EQ(catalog::label_number("VOL_0003.VOL"), 3);
  EXPECT_EQ(catalog::label_number("VOL_0120.VOL"), 120);
  // A letter among the digits, or no digits, gives -1 rather than a partial number such as 0.
  EXPECT_EQ(catalog::label_number("VOL_0A2.VOL"), -1);
  EXPECT_EQ(catalog::label_number("VOL_"), -1);
}

}  // namespace
