// Member header and trailer records against bytes written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/member.h"
#include "dos/clock.h"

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

// The fifth string after the four: bytes written out by hand, a header
// of four strings unchanged beside it.
TEST(MemberHeader, FifthStringKeepsTheLinuxSide) {
  const std::string fifth = "LX1 m640 d750 t1700000001.250000000 u1000 g100";
  std::string bytes = kNotes + fifth + std::string(1, '\0');
  bytes[0] = char(76 + fifth.size() + 1);
  MemberHeader h;
  ASSERT_TRUE(archive::decode_member_header(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size(), h));
  EXPECT_EQ(h.desc, "Notes");
  EXPECT_EQ(h.str4, "");
  EXPECT_EQ(h.str5, fifth);
  EXPECT_EQ(archive::encode(h), v(bytes));
  const dos::HostAttributes a = archive::decode_host_attributes(h.str5);
  EXPECT_EQ(a.mode, 0640u);
  EXPECT_EQ(a.dir_mode, 0750u);
  EXPECT_EQ(a.mtime_ns, int64_t(1700000001250000000));
  EXPECT_EQ(a.uid, 1000u);
  EXPECT_EQ(a.gid, 100u);
  EXPECT_EQ(archive::encode_host_attributes(a), fifth);

  // Bytes after the fourth string with no terminator within the record:
  // passed over, the header is the four strings' header.
  std::string open_end = kNotes + "LX1 m600";
  open_end[0] = char(76 + 8);
  ASSERT_TRUE(archive::decode_member_header(reinterpret_cast<const uint8_t*>(open_end.data()),
                                            open_end.size(), h));
  EXPECT_EQ(h.str5, "");
  EXPECT_EQ(h.desc, "Notes");
  // No fifth string: the header ends after the fourth, as ever.
  h = notes();
  EXPECT_EQ(h.str5, "");
  EXPECT_EQ(archive::encode(h), v(kNotes));
}

TEST(MemberHeader, FifthStringFields) {
  struct Case {
    const char* text;
    dos::HostAttributes want;
  };
  const Case cases[] = {
      {"", {}},
      {"LX2 m600", {}},  // another kind
      {"lx1 m600", {}},
      {"LX1", {}},
      {"LX1 m600", {.mode = 0600}},
      {"LX1 m7777 d0", {.mode = 07777, .dir_mode = 0}},
      {"LX1 m10000 m9 m-1 m", {}},          // too wide, not octal, signed, empty
      {"LX1 q17 m755 zz", {.mode = 0755}},  // later fields passed over
      {"LX1  m644", {.mode = 0644}},        // an empty field too
      {"LX1 m644 m600", {.mode = 0600}},    // the last one counts
      {"LX1 t0.000000001", {.mtime_ns = 1}},
      {"LX1 t-2.500000000", {.mtime_ns = -1500000000}},
      {"LX1 t5.5 t5. t.000000000 t5.0000000001 tx.000000000", {}},
      {"LX1 t99999999999999999999.000000000", {}},  // past 64 bits
      {"LX1 u4294967295 g0", {.uid = 4294967295u, .gid = 0}},
      {"LX1 u4294967296 g-1 u1x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(archive::decode_host_attributes(c.text), c.want) << c.text;
  // Written field by field, the time with its nine digits.
  EXPECT_EQ(archive::encode_host_attributes({}), "");
  EXPECT_EQ(archive::encode_host_attributes({.mode = 0755, .mtime_ns = 42}),
            "LX1 m755 t0.000000042");
  EXPECT_EQ(archive::encode_host_attributes({.mtime_ns = -1500000000}), "LX1 t-2.500000000");
  EXPECT_EQ(archive::encode_host_attributes({.dir_mode = 0700, .uid = 0, .gid = 5}),
            "LX1 d700 u0 g5");
}

// The exact time stands for the header's DOS stamp only within its two
// seconds.
TEST(MemberHeader, ExactTimeWithinTheDosStamp) {
  const int64_t start = dos::dos_time_to_host(0x5A21, 0x6000);  // 1 Jan 2025 12:00:00
  const int64_t ns = 1000000000;
  EXPECT_TRUE(archive::within_dos_stamp(start * ns, 0x5A21, 0x6000));
  EXPECT_TRUE(archive::within_dos_stamp(start * ns + 2 * ns - 1, 0x5A21, 0x6000));
  EXPECT_FALSE(archive::within_dos_stamp(start * ns + 2 * ns, 0x5A21, 0x6000));
  EXPECT_FALSE(archive::within_dos_stamp(start * ns - 1, 0x5A21, 0x6000));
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

// The header's strings from the host names: the file's own when it differs
// from its DOS name, the folders' only when one of them differs.
TEST(HostStrings, FromTheHostNames) {
  using V = std::vector<std::string>;
  const struct {
    V hosts;
    const char* dir;
    const char* name;
    const char* str3;
    const char* str4;
  } cases[] = {
      {V{"WORK", "A.TXT"}, "C:\\WORK\\", "A.TXT", "", ""},
      {V{"work", "a.txt"}, "C:\\WORK\\", "A.TXT", "a.txt", "work"},
      {V{"WORK", "notes file.txt"}, "C:\\WORK\\", "NOTES~AB.TXT", "notes file.txt", ""},
      {V{"Work", "Sub", "A.TXT"}, "C:\\WORK\\SUB\\", "A.TXT", "", "Work/Sub"},
      {V{"a.txt"}, "C:\\WORK\\", "A.TXT", "a.txt", ""},  // too few: the folders unknown
      {V{}, "C:\\WORK\\", "A.TXT", "", ""},
  };
  for (const auto& c : cases) {
    std::string str3 = "x", str4 = "y";
    archive::host_strings(c.hosts, c.dir, c.name, str3, str4);
    EXPECT_EQ(str3, c.str3) << c.name;
    EXPECT_EQ(str4, c.str4) << c.name;
  }
}

}  // namespace
