// Member header and trailer records against bytes written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/member.h"

namespace {

using archive::MemberHeader;
using archive::MemberTrailer;

// Checks the byte layout of member headers and trailers in both directions, against strings
// written out by hand, so that a mistake shared by encoder and decoder still shows. One function
// gives the field values and a constant gives the record they must encode to; the decoding test
// starts from that same constant, and the refusal test damages copies of it, one way at a time.
// The helper here turns such a string into the byte vector that encoded results are compared with.
std::vector<uint8_t> v(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Neither str3 nor str4 is set, so the record has to end in two lone terminators. The four bytes
// of groupid all differ, which makes a wrong byte order visible.
MemberHeader notes() {
  MemberHeader h;
  h.filename = "A.TXT";
  h.groupid = 0x01020304;
  h.fdate = 0x5A21;
  h.ftime = 0x6000;
  h.fsize = 0x00012345;
  h.fattr = 0x21;
  h.arcdate = 0x5A94;
  h.arctime = 0x53C0;
  h.expdt = 0x5B00;
  h.ctype = '1';
  h.dir = "D:\\";
  h.desc = "Notes";
  return h;
}

// The pieces with NULs carry explicit lengths, since a std::string built from a bare literal stops
// at the first NUL. The tag is a literal of its own because "\x00A" would be read as one hex
// escape. The fixed part takes 66 bytes and the strings 12.
const std::string kNotes = std::string("\x4C\x00", 2) +                  // reclen 76
                           "ASTARTqw" +                                  // tag
                           std::string("A.TXT\0\0\0\0\0\0\0\0", 13) +    // filename
                           std::string("\0", 1) +                        // reserved
                           std::string("\x04\x03\x02\x01", 4) +          // groupid
                           std::string("\x21\x5A\x00\x60", 4) +          // fdate, ftime
                           std::string("\x45\x23\x01\x00", 4) +          // fsize
                           std::string("\x21\x00", 2) +                  // fattr
                           std::string("\x94\x5A\xC0\x53\x00\x5B", 6) +  // arcdate, arctime, expdt
                           "1 " + std::string(20, 'X') +                 // ctype, blank, 20 X
                           std::string("D:\\\0Notes\0\0\0", 12);         // four strings

TEST(MemberHeader, EncodesEveryField) {
  ASSERT_EQ(kNotes.size(), 78u);
  // The length word does not count its own two bytes: 78 - 2 = 76, the 0x4C at the front.
  EXPECT_EQ(notes().reclen(), 76u);
  EXPECT_EQ(archive::encode(notes()), v(kNotes));
}

TEST(MemberHeader, DecodesHandWrittenBytes) {
  MemberHeader h;
  ASSERT_TRUE(archive::decode_member_header(reinterpret_cast<const uint8_t*>(kNotes.data()),
                                            kNotes.size(), h));
  EXPECT_EQ(h.filename, "A.TXT");
  EXPECT_EQ(h.groupid, 0x01020304);
  EXPECT_EQ(h.fsize, 0x12345);
  EXPECT_EQ(h.ctype, '1');
  EXPECT_EQ(h.dir, "D:\\");
  EXPECT_EQ(h.desc, "Notes");
  EXPECT_EQ(h.str3, "");
  EXPECT_EQ(h.str4, "");
  // Encoding again also covers the fields not compared above, such as fdate, fattr and arcdate.
  EXPECT_EQ(archive::encode(h), v(kNotes));
}

TEST(MemberHeader, RefusesBytesThatAreNoHeader) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string bad_tag = kNotes;
  bad_tag[2] = 'B';
  std::string short_len = kNotes;
  // After the length word come 64 fixed bytes and at least four terminators, so 68 is the smallest
  // valid length.
  short_len[0] = 67;  // below the fixed part
  std::string long_len = kNotes;
  long_len[0] = 90;                                             // more than there is
  // Still 78 bytes with a length of 76, so only the missing terminators can cause the refusal.
  std::string no_nul = kNotes.substr(0, 66) + "D:\\xNotesxyz";  // strings run past the record
  const Case cases[] = {{"empty", ""},
                        {"one byte", kNotes.substr(0, 1)},
                        {"cut", kNotes.substr(0, 77)},
                        {"tag", bad_tag},
                        {"length below 68", short_len},
                        {"length past the bytes", long_len},
                        {"unterminated strings", no_nul}};
  for (const Case& c : cases) {
    MemberHeader h;
    EXPECT_FALSE(archive::decode_member_header(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                               c.bytes.size(), h))
        << c.what;
  }
}

TEST(MemberTrailer, Bytes) {
  // The record is 16 bytes with a length word of 14. The size sits at offset 8, 10000 being 0x2710
  // and stored as 10 27 00 00, and the check value at offset 12.
  const std::string want = std::string("\x0E\x00", 2) + "EnDf" + std::string("\0\0", 2) +
                           std::string("\x10\x27\x00\x00", 4) + std::string("\x04\x02\x03\x04", 4);
  auto b = archive::encode(MemberTrailer{10000, 0x04030204});
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), v(want));
  MemberTrailer t;
  ASSERT_TRUE(archive::decode_member_trailer(reinterpret_cast<const uint8_t*>(want.data()),
                                             want.size(), t));
  EXPECT_EQ(t.csize, 10000);
  EXPECT_EQ(t.check, 0x04030204u);
  std::string bad = want;
  bad[4] = 'x';
  EXPECT_FALSE(
      archive::decode_member_trailer(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), t));
  // One byte short of the 16 that the length word calls for.
  EXPECT_FALSE(
      archive::decode_member_trailer(reinterpret_cast<const uint8_t*>(want.data()), 15, t));
}

}  // namespace
