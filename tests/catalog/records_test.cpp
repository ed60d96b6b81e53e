// Byte layouts of the catalogue records, against bytes written out by hand.
#include "catalog/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace catalog {
namespace {

// Places bytes at an offset of a buffer.
void at(std::vector<uint8_t>& b, size_t offset, std::initializer_list<int> bytes) {
  // The int list lets letters and values above 127 stand side by side, and the cast keeps the low
  // eight bits. The checked b.at throws when an offset runs past the end, so a misplaced field
  // cannot write outside the expected record.
  for (int v : bytes) b.at(offset++) = uint8_t(v);
}

// Builds the expected record without calling the encoder, so an error in the layout cannot cancel
// itself out. The 430 bytes are the two of the length field plus the 428 it counts; offsets not
// set below stay zero.
std::vector<uint8_t> default_options_bytes() {
  std::vector<uint8_t> b(430, 0);
  at(b, 0, {0xAC, 0x01});                        // reclen 428
  at(b, 2, {'Z', 'T', '1', '.', '0', 0, 0, 0});  // version
  at(b, 10, {'A'});                              // arcdrive; arcpath empty
  at(b, 78, {4, 0});                             // arcdtype
  at(b, 80, {0, 0, 0, 0, 0, 0, 0, 0});           // lastdisk, lastleft, highvol
  at(b, 88, {'N', 'N'});                         // freevol, ctype
  at(b, 92, {'A', 'R', 'C', 0});
  at(b, 96, {'A', 'N', 'N', 'N', 0, 'Y', 0, 'A', 0, '0', 'A', 'A'});  // delafter .. overlay
  // A packed DOS date, low byte first: 0x5A94 splits into year 45 (1980 + 45), month 4 and day 20.
  at(b, 108, {0x94, 0x5A});                                           // created: 20 April 2025
  at(b, 110, {'N', 'Y', 'N'});                                        // expprompt, textured, incdel
  // The filler stops where the colour table starts. A colour set takes six bytes, so set n begins
  // at 310 + 6 * n; sets 6 to 10 are not listed and stay zero.
  for (size_t i = 113; i < 310; ++i) b[i] = 'X';
  at(b, 310, {27,  31,  30,  30,  30, 27,   // set 0
              48,  62,  63,  3,   0,  0,    // set 1
              0,   0,   0,   0,   0,  0,    // set 2
              113, 116, 112, 7,   0,  0,    // set 3
              78,  79,  79,  112, 0,  0,    // set 4
              113, 126, 121, 11,  0,  0});  // set 5
  // 310 + 6 * 11 = 376. Set 14 ends at offset 399, and the last 30 bytes of the record remain
  // zero.
  at(b, 376, {30,  29,  31,  112, 0, 0,     // set 11
              78,  79,  79,  78,  0, 0,     // set 12
              48,  49,  63,  3,   0, 0,     // set 13
              113, 126, 127, 30,  0, 0});   // set 14
  return b;
}

TEST(OptionsRecord, DefaultRecordByteForByte) {
  auto bytes = encode(default_options(0x5A94));
  std::vector<uint8_t> got(bytes.begin(), bytes.end());
  EXPECT_EQ(got, default_options_bytes());
}

TEST(OptionsRecord, DecodeReadsEveryFieldAtItsOffset) {
  std::vector<uint8_t> b = default_options_bytes();
  at(b, 10, {'B'});
  at(b, 11, {'\\', 'A', 'R', 'C', 0});
  // Twelve bytes in one go, offsets 78 to 89. The four-byte lastleft is stored low byte first: 40
  // E2 01 00 is 0x0001E240, or 123456.
  at(b, 78,
     {10, 0, 7, 0, 0x40, 0xE2, 0x01, 0x00, 9, 0, 'Y',
      '1'});  // arcdtype 10, lastdisk 7, lastleft 123456, highvol 9
  // The zeros in between end one-character strings, which is why verify, sounds and descr are
  // compared by their first character. They sit at 99, 101 and 103, and diskcap at 105.
  at(b, 99, {'Y', 0, 'N', 0, 'Y', 0, '3'});
  // 310 + 6 * 0 + 1: the table is indexed by set first and by byte within the set second.
  at(b, 311, {77});
  AOPTREC r = decode_options(b.data());
  EXPECT_EQ(r.reclen, 428);
  EXPECT_EQ(text_of(r.version), "ZT1.0");
  EXPECT_EQ(r.arcdrive, 'B');
  EXPECT_EQ(text_of(r.arcpath), "\\ARC");
  EXPECT_EQ(r.arcdtype, 10);
  EXPECT_EQ(r.lastdisk, 7);
  EXPECT_EQ(r.lastleft, 123456);
  EXPECT_EQ(r.highvol, 9);
  EXPECT_EQ(r.freevol, 'Y');
  EXPECT_EQ(r.ctype, '1');
  EXPECT_EQ(r.verify[0], 'Y');
  EXPECT_EQ(r.sounds[0], 'N');
  EXPECT_EQ(r.descr[0], 'Y');
  EXPECT_EQ(r.diskcap, '3');
  EXPECT_EQ(r.created, 0x5A94);
  EXPECT_EQ(r.colors[0][1], 77);
  // Bytes the program does not interpret go back out as they came in.
  b[95] = 0x55;
  // Offset 200 lies in the X filler and 420 behind the last colour set, so a decoder that dropped
  // either area, or an encoder that wrote fresh filler, would fail the comparison below.
  b[200] = 'Q';
  b[420] = 1;
  auto back = encode(decode_options(b.data()));
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), b);
}

// The three settings do not share a fallback: autorest and incdel become 'N', textured becomes
// 'Y'. The 'X' given to two of them is also the record's filler value. The second half sets each
// one to the opposite of its fallback, which shows that a valid answer is left alone.
TEST(OptionsRecord, ReadRulesFillUnsetSettings) {
  AOPTREC r;
  r.autorest = 0;
  r.incdel = 'X';
  r.textured = 'X';
  apply_read_rules(r);
  EXPECT_EQ(r.autorest, 'N');
  EXPECT_EQ(r.incdel, 'N');
  EXPECT_EQ(r.textured, 'Y');
  r.autorest = 'Y';
  r.incdel = 'Y';
  r.textured = 'N';
  apply_read_rules(r);
  EXPECT_EQ(r.autorest, 'Y');
  EXPECT_EQ(r.incdel, 'Y');
  EXPECT_EQ(r.textured, 'N');
}

// Sets no reclen, recflag, expdt, tag or recno, so the tests also check what a fresh record holds
// there. Callers add a description or replace the path on their own copy.
FILEINDX sample_file() {
  FILEINDX r;
  r.disknbr = 3;
  r.ldisknbr = 4;
  r.offset = 0x00012345;
  set_text(r.filename, "REPORT.TXT");
  r.fdate = 0x1A2B;
  r.ftime = 0x3C4D;
  r.fsize = 1000;
  r.check = 0x11223344;
  r.fattr = 0x20;
  r.csize = 600;
  r.arcdate = 0x5A94;
  r.arctime = 0x6000;
  r.ctype = '2';
  r.groupid = 7;
  r.path = "C:\\WORK\\";
  return r;
}

// Gives the 74 bytes in front of the path, matching sample_file() field by field; change the two
// together. Of these, 72 count towards reclen, and the four closing NULs bring the constant share
// to 76. The high length byte is fixed at zero, so this serves only records with a reclen up to
// 255.
std::vector<uint8_t> fixed_part(uint8_t reclen_lo) {
  return {reclen_lo, 0x00,              // reclen
          0x03,      0x00, 0x04, 0x00,  // disknbr, ldisknbr
          0x45,      0x23, 0x01, 0x00,  // offset
          'R',       'E',  'P',  'O',  'R',  'T',  '.', 'T', 'X', 'T', 0,   0,   0,  // filename[13]
          ' ',                                                                       // recflag
          0x2B,      0x1A, 0x4D, 0x3C,                                               // fdate, ftime
          0xE8,      0x03, 0x00, 0x00,                                               // fsize
          0x44,      0x33, 0x22, 0x11,                                               // check
          0x20,      0x00,                                                           // fattr
          0x58,      0x02, 0x00, 0x00,                                               // csize
          0x94,      0x5A, 0x00, 0x60, 0x00, 0x00,  // arcdate, arctime, expdt
          '2',       ' ',                           // ctype, blank
          0x07,      0x00, 0x00, 0x00,              // groupid
          0x00,      0x00, 0x00, 0x00,              // tag, zero, recno
          'X',       'X',  'X',  'X',  'X',  'X',  'X', 'X', 'X', 'X', 'X', 'X', 'X',
          'X',       'X',  'X'};
}

TEST(FileIndexRecord, WithDescription) {
  FILEINDX r = sample_file();
  r.desc = "Q3 figures";
  std::vector<uint8_t> want = fixed_part(94);  // 76 + 8 + 10
  for (char c : std::string("C:\\WORK\\")) want.push_back(uint8_t(c));
  want.push_back(0);
  for (char c : std::string("Q3 figures")) want.push_back(uint8_t(c));
  // One NUL ends the description and two are the reserved bytes. With the NUL behind the path that
  // makes the four in the sum above: 74 + 8 + 1 + 10 + 3 = 96, two more than reclen.
  want.insert(want.end(), {0, 0, 0});
  ASSERT_EQ(want.size(), 96u);
  EXPECT_EQ(encode(r), want);
  FILEINDX back = decode_file(want.data(), want.size());
  // Encoding the decoded record again covers the fields that have no check of their own below,
  // such as the dates, csize and the filler.
  EXPECT_EQ(encode(back), want);
  EXPECT_EQ(back.path, "C:\\WORK\\");
  EXPECT_EQ(back.desc, "Q3 figures");
  EXPECT_EQ(text_of(back.filename), "REPORT.TXT");
  EXPECT_EQ(back.offset, 0x12345);
  EXPECT_EQ(back.check, 0x11223344);
  EXPECT_EQ(back.groupid, 7);
}

TEST(FileIndexRecord, WithoutDescriptionEndsInFourNuls) {
  FILEINDX r = sample_file();
  std::vector<uint8_t> want = fixed_part(84);  // 76 + 8
  for (char c : std::string("C:\\WORK\\")) want.push_back(uint8_t(c));
  want.insert(want.end(), {0, 0, 0, 0});
  EXPECT_EQ(r.reclen(), 84u);
  EXPECT_EQ(encode(r), want);
  FILEINDX back = decode_file(want.data(), want.size());
  EXPECT_EQ(back.desc, "");
  // Of the four NULs the first ends the path and the second the empty description; the last two
  // must come back as reserved bytes, not be taken for further empty text.
  EXPECT_EQ(back.reserved, std::string(2, '\0'));
}

TEST(FileIndexRecord, OverlongTextsAreCutToTheBuffer) {
  FILEINDX r = sample_file();
  r.path = std::string(300, 'P');
  r.desc = std::string(300, 'D');
  auto b = encode(r);
  // 578 is the two length bytes plus 576. The path keeps its 300 characters, so the description
  // pays for the cut: 578 - 74 - 301 leaves 203 bytes for its text, its NUL and the two reserved
  // bytes.
  EXPECT_EQ(b.size(), 578u);
  EXPECT_EQ(get_u16(b.data()), 576);
  FILEINDX back = decode_file(b.data(), b.size());
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.reserved, std::string(2, '\0'));
}

TEST(VolumeIndexRecord, FourteenBytes) {
  VOLINDX r;
  r.volser = 5;
  r.prev = 4;
  r.next = 0;
  r.status = 1;
  r.tspace = 1457664;
  auto b = encode(r);
  // The length field holds 12 because it leaves out its own two bytes. The last four bytes are
  // tspace, low byte first: 0x00163E00 is 1457664.
  std::vector<uint8_t> want{0x0C, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00,
                            0x00, 0x01, 0x00, 0x00, 0x3E, 0x16, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want);
  VOLINDX back = decode_volume(want.data());
  EXPECT_EQ(back.reclen, 12);
  EXPECT_EQ(back.volser, 5);
  EXPECT_EQ(back.prev, 4);
  EXPECT_EQ(back.status, 1);
  EXPECT_EQ(back.tspace, 1457664);
}

TEST(GroupIndexRecord, EmptyDescriptionTakes36Bytes) {
  GRPINDX r;
  r.groupid = 2;
  r.nfiles = 3;
  r.nbytes = 70000;
  set_text(r.grpname, "TAXES");
  std::vector<uint8_t> want{0x22, 0x00,                      // reclen 34
                            0x02, 0x00, 0x00, 0x00,          // groupid
                            0x03, 0x00,                      // nfiles
                            0x70, 0x11, 0x01, 0x00,          // nbytes
                            0,    0,    0,    0,    0,   0,  // reserved
                            0x00,                            // recflag
                            'T',  'A',  'X',  'E',  'S', 0, 0, 0,
                            0,    0,    0,    0,    0,   0, 0,  // grpname[15]
                            0x00, 0x00};  // empty grpdesc, empty reserved string
  // The fixed fields end at offset 34 and two single NULs follow, which makes 36 bytes in all and
  // a reclen of 34.
  EXPECT_EQ(r.reclen(), 34u);
  EXPECT_EQ(encode(r), want);
  GRPINDX back = decode_group(want.data(), want.size());
  EXPECT_EQ(back.groupid, 2);
  EXPECT_EQ(back.nfiles, 3);
  EXPECT_EQ(back.nbytes, 70000);
  EXPECT_EQ(text_of(back.grpname), "TAXES");
  EXPECT_EQ(back.grpdesc, "");
  EXPECT_EQ(encode(back), want);
}

TEST(GroupIndexRecord, DescriptionAndDeletedFlag) {
  GRPINDX r;
  r.groupid = 1;
  r.recflag = 'D';
  set_text(r.grpname, "A");
  r.grpdesc = "Tax";
  auto b = encode(r);
  // 34 fixed bytes, three letters and two NULs make 39, hence the stored length of 37. The flag's
  // offset 18 follows from 2 + 4 + 2 + 4 + 6 for the fields before it.
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(get_u16(b.data()), 37);
  EXPECT_EQ(b[18], 'D');
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 34, b.end()),
            (std::vector<uint8_t>{'T', 'a', 'x', 0, 0}));
  r.grpdesc = std::string(60, 'z');  // longer than the 80-byte buffer allows
  // Uncut, the record would need 34 + 60 + 2 = 96 bytes. The limit of 80 includes the length field
  // and leaves 46 bytes for everything behind the group name.
  EXPECT_EQ(encode(r).size(), 80u);
}

// A DISK.FIL copy numbers its file index record in 32 bits: low word at 56,
// high word over the first two filler bytes.
TEST(FileIndexRecord, WorkCopyRecordNumberPast65535) {
  FileRecord rec{};
  // The X filling shows which bytes are touched. Even for record 1 the high word has to be written
  // as zero; left as filler it would read back as 0x58580001.
  rec.fill('X');
  for (const auto& [n, bytes] : std::vector<std::pair<int32_t, std::array<uint8_t, 4>>>{
           {1, {0x01, 0x00, 0x00, 0x00}},
           {65535, {0xFF, 0xFF, 0x00, 0x00}},
           {65537, {0x01, 0x00, 0x01, 0x00}},
           {70000, {0x70, 0x11, 0x01, 0x00}},
           {2000000000, {0x00, 0x94, 0x35, 0x77}}}) {
    // For 70000, which is 65536 + 4464, the low word 0x1170 gives 70 11 and the high word gives 01
    // 00. The neighbours at 55 and 60 must keep their X.
    put_work_recno(rec.data(), n);
    EXPECT_EQ(std::memcmp(rec.data() + 56, bytes.data(), 4), 0) << n;
    EXPECT_EQ(rec[55], 'X') << n;
    EXPECT_EQ(rec[60], 'X') << n;
    EXPECT_EQ(work_recno(rec.data()), n);
  }
}

}  // namespace
}  // namespace catalog
