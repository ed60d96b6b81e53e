// ASTART and the transfers: members written onto diskettes and read back,
// header, trailer and file index record checked against bytes written out
// by hand, member data expanded by dynamite.

#include <vector>

#include "base/text_format.h"
#include "dos/host_names.h"
#include "support/kit_strings.h"
#include "support/member_check.h"
#include "support/test_data.h"
#include "volumes_fixture.h"

namespace {

using brim_test::dynamite;
using brim_test::random_bytes;
using brim_test::xor_words;

using namespace voltest;
using ui::key::Enter;

// Reads a little-endian 32-bit value, so 10 27 00 00 gives 10000. Each char goes through uint8_t
// first, because where char is signed a byte such as 0xFF would otherwise spread ones over the
// higher bytes. The caller sees to it that four bytes follow at.
uint32_t u32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
// Low byte first: 81 becomes 0x51 0x00. The braces build a string of exactly two characters, so
// zero bytes are kept.
std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
// The first cast drops the high half on purpose; the shift supplies it as the second pair of
// bytes.
std::string le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }

class Members : public VolumesTest {
 protected:
  explicit Members(bool use_images = false) : VolumesTest(6, use_images) {}
  // The output's buffered bytes put on the diskette, and the records of
  // the members they complete appended.
  void flush() {
    if (!vol->output()) return;
    (void)archive::pwrite(stream, rep, nullptr, 0, vol->output());  // checked by the tests
    (void)vol->writer.catalogue_all();                              // likewise
  }
  std::string archive_on(int diskette) { return to_string(file_on(diskette, "A:ARCHIVE.DAT")); }
  // ASTART with the options' ctype; the record it returns is `archived`.
  int astart(const std::string& dir, const std::string& name, int32_t size,
             const std::string& desc = "", uint16_t expdt = 0) {
    const archive::MemberResult r = vol->writer.ASTART({.dir = dir,
                                                        .name = name,
                                                        .fsize = size,
                                                        .fattr = 0x20,
                                                        .fdate = 0x5A21,
                                                        .ftime = 0x6000,
                                                        .groupid = 7,
                                                        .description = desc,
                                                        .expdt = expdt,
                                                        .ctype = opt().ctype});
    archived = r.rec;
    return r.result;
  }
  catalog::FILEINDX archived;  // the record of the member astart wrote last
  std::string file_index() { return t.get("C:\\BRIM\\BRMFILIX.DAT"); }
  std::vector<catalog::FILEINDX> records() {
    std::vector<catalog::FILEINDX> out;
    catalog::FILEINDX r;
    int32_t pos = 0;
    for (int rc = catalog::IOMF(cat, svc, catalog::RecordOp::ReadFirst, pos, r); rc == 0;
         rc = catalog::IOMF(cat, svc, catalog::RecordOp::ReadNext, pos, r))
      out.push_back(r);
    return out;
  }
};

TEST_F(Members, CompressedMemberByteForByte) {
  const std::string data =
      "Notes on the archive. " + std::string(3000, 'a') + random_bytes(2000, 1);
  t.put("C:\\DATA\\A.TXT", data);
  const std::string kept = fixed_host_side("DATA/A.TXT");
  opt().ctype = '2';
  run.no_prompts = true;
  ASSERT_EQ(astart("C:\\DATA\\", "A.TXT", int32_t(data.size()), "Notes", 0x5B00), 0)
      << rep.lines.size();
  flush();
  const std::string arc = archive_on(0);

  // Header: reclen 68 + 8 + 5 = 81 and the fifth string after the four,
  // then 83 bytes and that string in all.
  const size_t size = 83 + kept.size();
  std::string want = le16(uint16_t(81 + kept.size())) + "ASTARTqw" + std::string("A.TXT") +
                     std::string(8, '\0') + '\0' + le32(7) + le16(0x5A21) + le16(0x6000) +
                     le32(uint32_t(data.size())) + le16(0x20) + le16(today()) + le16(now()) +
                     le16(0x5B00) + "2" + " " + std::string(20, 'X') + "C:\\DATA\\" + '\0' +
                     "Notes" + '\0' + '\0' + '\0' + kept;
  ASSERT_EQ(want.size(), size);
  ASSERT_GT(arc.size(), size + 16u);
  EXPECT_EQ(arc.substr(0, size), want);

  // Data, expanded by dynamite; then the trailer.
  const size_t csize = arc.size() - size - 16;
  EXPECT_EQ(dynamite(arc.substr(size, csize)), data);
  const std::string trailer = arc.substr(arc.size() - 16);
  EXPECT_EQ(trailer.substr(0, 8), le16(14) + "EnDf" + std::string(1, '\0') + std::string(1, '\0'));
  EXPECT_EQ(u32(trailer, 8), csize);
  EXPECT_EQ(u32(trailer, 12), xor_words(data));

  // The file index record: length 76 + 8 + 5, every field at its offset.
  std::string rec = le16(89) + le16(1) + le16(1) + le32(0) + std::string("A.TXT") +
                    std::string(8, '\0') + " " + le16(0x5A21) + le16(0x6000) +
                    le32(uint32_t(data.size())) + le32(xor_words(data)) + le16(0x20) +
                    le32(uint32_t(csize)) + le16(today()) + le16(now()) + le16(0x5B00) + "2" + " " +
                    le32(7) + std::string(4, '\0') + std::string(16, 'X') + "C:\\DATA\\" + '\0' +
                    "Notes" + '\0' + '\0' + '\0';
  ASSERT_EQ(rec.size(), 91u);
  EXPECT_EQ(file_index(), rec);
  EXPECT_EQ(opt().lastdisk, 1);
  EXPECT_EQ(opt().lastleft, stream.ARCSPACE);
}

// Random runs each followed by a short repeat: compressed, a little
// smaller than the file.
std::string barely_compressible(size_t n, unsigned salt) {
  const std::string runs = random_bytes(n, salt);
  std::string s;
  for (size_t at = 0; s.size() < n; at += 100) {
    s += runs.substr(at, 100);
    s += s.substr(s.size() - 60, 24);
  }
  return s.substr(0, n);
}

// Whether the member is stored or compressed does not depend on how much
// of it could be held before its header was written: compressed whole,
// held until it is sure to be smaller, or only counted and read again.
TEST_F(Members, CompressedOnlyWhenSmallerHoweverItIsHeld) {
  run.no_prompts = true;
  opt().ctype = '1';
  const std::string text = brim_test::noise(40000, 3);
  const std::string random = random_bytes(40000, 4);
  const std::string barely = barely_compressible(40000, 5);
  struct Case {
    const char* name;
    const std::string& data;
    uint32_t whole_limit;
    size_t hold_limit;
    char ctype;
  } cases[] = {
      {"R1.BIN", random, 4u << 20, 1u << 20, 'N'},  // compressed whole, then stored
      {"R2.BIN", random, 0, 4 * 1024, 'N'},         // counted, read again stored
      {"R3.BIN", random, 0, 1u << 20, 'N'},         // held whole, then stored
      {"T1.TXT", text, 0, 20 * 1024, '1'},          // sure to be smaller early
      {"B1.BIN", barely, 0, 4 * 1024, '1'},         // counted, compressed again
      {"B2.BIN", barely, 0, 1u << 20, '1'},         // held whole
      {"B3.BIN", barely, 4u << 20, 1u << 20, '1'},  // compressed whole
  };
  ASSERT_LT(brim_test::imploded(barely, 4096).size(), barely.size());
  ASSERT_GT(brim_test::imploded(barely, 4096).size(), barely.size() * 9 / 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.put(std::string("C:\\DATA\\") + c.name, c.data);
    vol->writer.whole_limit = c.whole_limit;
    vol->writer.hold_limit = c.hold_limit;
    ASSERT_EQ(astart("C:\\DATA\\", c.name, int32_t(c.data.size())), 0);
    flush();
    const catalog::FILEINDX rec = archived;
    EXPECT_EQ(rec.ctype, c.ctype);
    const std::string arc = archive_on(0);
    // The header's own length word says where the data starts.
    const size_t data_at = size_t(rec.offset) + 2 + size_t(uint8_t(arc[size_t(rec.offset)])) +
                           (size_t(uint8_t(arc[size_t(rec.offset) + 1])) << 8);
    ASSERT_LE(data_at + size_t(rec.csize) + 16, arc.size());
    EXPECT_EQ(arc[size_t(rec.offset) + 2 + 42], c.ctype);  // the header's ctype
    const std::string member = arc.substr(data_at, size_t(rec.csize));
    EXPECT_TRUE(member == (c.ctype == 'N' ? c.data : brim_test::imploded(c.data, 4096)));
    EXPECT_EQ(u32(arc, data_at + size_t(rec.csize) + 8), uint32_t(rec.csize));
    EXPECT_EQ(uint32_t(rec.check), xor_words(c.data));
    EXPECT_EQ(rec.fsize, int32_t(c.data.size()));
  }
}

TEST_F(Members, EmptyAndTinyFiles) {
  t.put("C:\\E.TXT", "");
  t.put("C:\\F.TXT", std::string("\x01\x02\x03\x04\x05", 5));
  (void)fixed_host_side("E.TXT");
  const size_t h = 73 + fixed_host_side("F.TXT").size();
  run.no_prompts = true;
  ASSERT_EQ(astart("C:\\", "E.TXT", 0), 0);
  ASSERT_EQ(astart("C:\\", "F.TXT", 5), 0);
  flush();
  const std::string arc = archive_on(0);
  // E.TXT: header (68 + 3 = 71, 73 bytes, and the fifth string) and a
  // trailer with csize 0, check 0.
  ASSERT_EQ(arc.size(), h + 16 + h + 5 + 16);
  EXPECT_EQ(arc.substr(h, 16), le16(14) + "EnDf" + std::string(2, '\0') + le32(0) + le32(0));
  // F.TXT stored: the check value of 1 2 3 4 5 has the bytes 4 2 3 4.
  EXPECT_EQ(arc.substr(h + 16 + h, 5), std::string("\x01\x02\x03\x04\x05", 5));
  EXPECT_EQ(arc.substr(arc.size() - 4), std::string("\x04\x02\x03\x04", 4));
  EXPECT_EQ(archived.offset, int32_t(h + 16));
  EXPECT_EQ(archived.csize, 5);
}

TEST_F(Members, HeadersKeepHostNamesTheFileIndexDoesNot) {
  brim_test::write_file(t.c_root + "/My Documents/2026 reports/acct.h", "abc");
  brim_test::write_file(t.c_root + "/My Documents/2026 reports/PLAIN.TXT", "d");
  brim_test::write_file(t.c_root + "/DATA/Readme", "e");
  const std::string kept = fixed_host_side("My Documents/2026 reports/acct.h");
  (void)fixed_host_side("My Documents/2026 reports/PLAIN.TXT");
  (void)fixed_host_side("DATA/Readme");
  run.no_prompts = true;
  opt().ctype = 'N';
  ASSERT_EQ(astart("C:\\MYDOC~DF\\2026R~WZ\\", "ACCT.H", 3), 0);
  ASSERT_EQ(astart("C:\\MYDOC~DF\\2026R~WZ\\", "PLAIN.TXT", 1), 0);
  ASSERT_EQ(astart("C:\\DATA\\", "README", 1), 0);
  flush();
  const std::string arc = archive_on(0);
  auto fixed = [&](const std::string& name, uint32_t size) {
    std::string n = name + std::string(13 - name.size(), '\0');
    return "ASTARTqw" + n + '\0' + le32(7) + le16(0x5A21) + le16(0x6000) + le32(size) + le16(0x20) +
           le16(today()) + le16(now()) + le16(0) + "N" + " " + std::string(20, 'X');
  };
  // reclen 68 + 21 + 6 + 25: the third string the file's host name, the
  // fourth those of the directory components; then the fifth.
  const uint16_t k = uint16_t(kept.size());
  const std::string first = le16(120 + k) + fixed("ACCT.H", 3) + "C:\\MYDOC~DF\\2026R~WZ\\" + '\0' +
                            '\0' + "acct.h" + '\0' + "My Documents/2026 reports" + '\0' + kept;
  ASSERT_EQ(first.size(), 122u + k);
  EXPECT_EQ(arc.substr(0, first.size()), first);
  // A file whose own name is its DOS name keeps only the directory's.
  size_t at = first.size() + 3 + 16;
  const std::string second = le16(114 + k) + fixed("PLAIN.TXT", 1) + "C:\\MYDOC~DF\\2026R~WZ\\" +
                             '\0' + '\0' + '\0' + "My Documents/2026 reports" + '\0' + kept;
  EXPECT_EQ(arc.substr(at, second.size()), second);
  at += second.size() + 1 + 16;
  const std::string third = le16(82 + k) + fixed("README", 1) + "C:\\DATA\\" + '\0' + '\0' +
                            "Readme" + '\0' + '\0' + kept;
  EXPECT_EQ(arc.substr(at, third.size()), third);
  // The file index records end in the two empty strings, as ever.
  const std::string index = file_index();
  EXPECT_EQ(index.substr(0, 2), le16(76 + 21));
  EXPECT_EQ(index.substr(2 + 72, 25), "C:\\MYDOC~DF\\2026R~WZ\\" + std::string(4, '\0'));
  EXPECT_TRUE(rep.lines.empty());
}

TEST_F(Members, HostNamesTooLongForTheHeaderAreNotKept) {
  const std::string dir_host = std::string(200, 'd');
  const std::string file_host = std::string(250, 'f') + ".txt";
  brim_test::write_file(t.c_root + "/" + dir_host + "/" + dir_host + "/" + file_host, "x");
  const std::string d = dos::first_dos_name(dir_host), f = dos::first_dos_name(file_host);
  const std::string dir = "C:\\" + d + "\\" + d + "\\";
  const std::string kept =
      fixed_host_side(dir_host + "/" + dir_host + "/" + file_host);  // the bits stay
  run.no_prompts = true;
  const std::string desc(50, 'n');
  ASSERT_EQ(astart(dir, f, 1, desc), 0);
  flush();
  const std::string arc = archive_on(0);
  EXPECT_EQ(arc.substr(0, 2), le16(uint16_t(68 + dir.size() + desc.size() + kept.size())));
  EXPECT_EQ(arc.substr(66 + dir.size() + 1 + desc.size() + 3, kept.size()), kept);
  ASSERT_EQ(rep.lines.size(), 1u);
  EXPECT_EQ(rep.lines[0], "Host names of " + dir + f + " too long to keep; it comes back as " + f);
}

// Names that fit the header only without the fifth string: the names are
// kept, the bits are not.
TEST_F(Members, HostNamesGoBeforeTheBitsWhenBothDoNotFit) {
  const std::string dir_host = std::string(200, 'd');
  const std::string file_host = std::string(120, 'f') + ".txt";
  brim_test::write_file(t.c_root + "/" + dir_host + "/" + dir_host + "/" + file_host, "x");
  const size_t kept = fixed_host_side(dir_host + "/" + dir_host + "/" + file_host).size();
  const std::string d = dos::first_dos_name(dir_host), f = dos::first_dos_name(file_host);
  const std::string dir = "C:\\" + d + "\\" + d + "\\";
  run.no_prompts = true;
  // Room for the names and all but a part of the fifth string.
  const size_t names = file_host.size() + dir_host.size() * 2 + 1;
  const size_t room = archive::mhdr::kMaxReclen - 68 - dir.size() - names;
  ASSERT_LT(room, 1000u);
  ASSERT_GT(room, kept / 2);
  const std::string desc(room - kept / 2, 'n');
  ASSERT_EQ(astart(dir, f, 1, desc), 0);
  flush();
  archive::MemberHeader h;
  const std::string arc = archive_on(0);
  ASSERT_TRUE(
      archive::decode_member_header(reinterpret_cast<const uint8_t*>(arc.data()), arc.size(), h));
  EXPECT_EQ(h.str3, file_host);
  EXPECT_EQ(h.str4, dir_host + "/" + dir_host);
  EXPECT_EQ(h.str5, "");
  EXPECT_LE(h.reclen(), archive::mhdr::kMaxReclen);
  EXPECT_TRUE(rep.lines.empty()) << ::testing::PrintToString(rep.lines);
}

TEST_F(Members, HeaderIsNeverSplit) {
  t.put("C:\\A.TXT", "abc");
  const int32_t k = int32_t(fixed_host_side("A.TXT").size());
  enter_with(0);
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  stream.ARCSPACE = 73 + k - 1;  // one byte short of the header
  enter_with(1);
  ASSERT_EQ(astart("C:\\", "A.TXT", 3), 0);
  EXPECT_EQ(archived.disknbr, 2);
  EXPECT_EQ(archived.ldisknbr, 2);
  EXPECT_EQ(archived.offset, 0);
  flush();
  EXPECT_EQ(archive_on(0).size(), 0u);
  EXPECT_EQ(archive_on(1).substr(0, 10), le16(uint16_t(71 + k)) + "ASTARTqw");
}

TEST_F(Members, TrailerBeginsTheNextVolumeWhenTenBytesAreLeft) {
  enter_with(0);
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  t.put("C:\\B.DAT", "");
  const int32_t size = stream.ARCSPACE - 73 - int32_t(fixed_host_side("B.DAT").size()) - 10;
  t.put("C:\\B.DAT", random_bytes(size_t(size), 2));
  (void)fixed_host_side("B.DAT");
  enter_with(1);
  ASSERT_EQ(astart("C:\\", "B.DAT", size), 0);
  EXPECT_EQ(archived.disknbr, 1);
  EXPECT_EQ(archived.ldisknbr, 2);
  flush();
  EXPECT_EQ(archive_on(1).size(), 16u);
  EXPECT_EQ(archive_on(1).substr(2, 4), "EnDf");
}

TEST_F(Members, FileThatShrankOrGrewIsRecordedAsWritten) {
  run.no_prompts = true;
  const std::string data = random_bytes(1000, 3);
  t.put("C:\\S.DAT", data);
  const size_t h = 73 + fixed_host_side("S.DAT").size();
  // Selected at 1500 bytes, 1000 when read: every size says 1000.
  ASSERT_EQ(astart("C:\\", "S.DAT", 1500), 0);
  EXPECT_EQ(archived.fsize, 1000);
  EXPECT_EQ(archived.csize, 1000);
  // Selected at 600 bytes, 1000 when read: the member is the whole file
  // as it is, never its first 600 bytes.
  ASSERT_EQ(astart("C:\\", "S.DAT", 600), 0);
  EXPECT_EQ(archived.fsize, 1000);
  EXPECT_EQ(archived.csize, 1000);
  EXPECT_EQ(uint32_t(archived.check), xor_words(data));
  flush();
  const std::string arc = archive_on(0);
  EXPECT_EQ(u32(arc, 32), 1000u);  // first header's fsize as read
  EXPECT_EQ(arc.substr(h, 1000), data);
  const size_t second = h + 1000 + 16;
  EXPECT_EQ(u32(arc, second + 32), 1000u);
  EXPECT_EQ(arc.substr(second + h, 1000), data);
  EXPECT_EQ(u32(arc, second + h + 1000 + 8), 1000u);  // trailer csize
  EXPECT_EQ(arc.size(), second + h + 1000 + 16);
}

// A file written to while its member is made: the member may hold parts
// of two versions, so it gets no record, and the writer says so.
TEST_F(Members, FileChangedWhileItIsReadIsNotCatalogued) {
  run.no_prompts = true;
  const std::string data = random_bytes(20000, 5);
  t.put("C:\\W.DAT", data);
  bool rewritten = false;
  vol->zip.display.archive_screen = true;
  vol->zip.display.percentage = [&](uint32_t) {
    if (!rewritten) t.put("C:\\W.DAT", data + "more");
    rewritten = true;
  };
  const archive::MemberResult r =
      vol->writer.ASTART({.dir = "C:\\", .name = "W.DAT", .fsize = 20000, .ctype = opt().ctype});
  vol->zip.display = {};
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(r.result, 8);
  EXPECT_TRUE(r.gone);
  EXPECT_TRUE(reported("C:\\W.DAT changed while it was read; it is not archived"));
  flush();
  EXPECT_TRUE(records().empty());

  // Left alone, the same file is archived and catalogued.
  ASSERT_EQ(astart("C:\\", "W.DAT", 20004), 0);
  flush();
  EXPECT_EQ(records().size(), 1u);
}

// The size is tested before anything else happens: neither file exists, yet the message is about
// size and no diskette is asked for. A negative size is turned down with the same return code 8.
TEST_F(Members, FileOfTwoGigabytesIsRefused) {
  EXPECT_EQ(astart("C:\\", "BIG.DAT", INT32_MAX), 8);
  EXPECT_TRUE(reported("C:\\BIG.DAT is too large to archive"));
  EXPECT_EQ(vol->output(), nullptr);  // no volume was even mounted
  EXPECT_TRUE(keys->screens.empty());
  EXPECT_EQ(astart("C:\\", "NEG.DAT", -5), 8);
}

TEST_F(Members, FailuresOfTheSource) {
  run.no_prompts = true;
  // A file removed since it was chosen: named, nothing written.
  EXPECT_EQ(astart("C:\\", "MISSING.TXT", 10), 8);
  EXPECT_TRUE(reported("C:\\MISSING.TXT is no longer there; it is not archived"));
  EXPECT_EQ(file_index(), "");

  t.put("C:\\X.TXT", "xyz");
  opt().ctype = 'Q';
  EXPECT_EQ(exit_status_of([&] { astart("C:\\", "X.TXT", 3); }), 8);
  EXPECT_TRUE(reported("ZOLTZIP:Unsupported compression type=Q"));
}

TEST_F(Members, IndexCopiesAreNotCatalogued) {
  run.no_prompts = true;
  t.put("C:\\A.TXT", "abc");
  vol->writer.do_not_catalogue = true;
  const archive::MemberResult copy = vol->writer.ASTART({.dir = "C:\\",
                                                         .name = "A.TXT",
                                                         .fsize = 3,
                                                         .groupid = 99,
                                                         .description = "(Index Save File)",
                                                         .ctype = opt().ctype});
  ASSERT_EQ(copy.result, 0);
  EXPECT_EQ(file_index(), "");
  EXPECT_EQ(copy.rec.groupid, 99);
  EXPECT_EQ(vol->writer.members_attempted, 1u);
}

// A member whose bytes cannot be put on the diskette (write-protected
// after the first member, Fail in the DOS error box) fails and gets no
// catalogue record; the member before it is on the diskette.
TEST_F(Members, MemberThatNeverReachesTheDisketteIsNotCatalogued) {
  run.no_prompts = true;
  int raised = 0;
  t.dos.set_critical_hook([&](const dos::CriticalError&) {
    program->critical_error = 1;
    ++raised;
    return dos::CriticalAnswer::Fail;
  });
  t.put("C:\\DATA\\A.TXT", "first member");
  t.put("C:\\DATA\\NEW.TXT", "extra\r\n");
  const size_t k = fixed_host_side("DATA/A.TXT").size();
  ASSERT_EQ(astart("C:\\DATA\\", "A.TXT", 12), 0);
  ASSERT_EQ(vol->writer.catalogue_all(), 0);
  const std::string index = file_index();
  ASSERT_FALSE(index.empty());
  const std::string on_disk = archive_on(0);
  EXPECT_EQ(on_disk.size(), size_t(archived.offset + 68 + 8 + 2) + k + 12 + 16);
  a->disk(0).set_write_protected(true);
  // The member goes into the buffer; its record waits for the bytes.
  EXPECT_EQ(astart("C:\\DATA\\", "NEW.TXT", 7), 0);
  EXPECT_EQ(vol->writer.records_waiting(), 1u);
  EXPECT_EQ(vol->writer.catalogue_all(), 8);
  EXPECT_GE(raised, 1);
  EXPECT_EQ(file_index(), index);
  EXPECT_EQ(vol->writer.records_waiting(), 1u);
  a->disk(0).set_write_protected(false);
  EXPECT_EQ(archive_on(0), on_disk);
}

// The records of members wait in order until the buffer is written out;
// after every member, each record in the file index names a member the
// diskette's ARCHIVE.DAT holds whole.
TEST_F(Members, RecordsFollowTheBytesOntoTheDiskette) {
  run.no_prompts = true;
  // The thirty members come to about 21,900 bytes with headers and trailers, more than ten times
  // this block size, so the buffer is written out several times along the way.
  run.out_blksize = 2048;
  opt().ctype = 'N';
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    names.push_back(base::strprintf("F%02d.TXT", i));
    t.put("C:\\DATA\\" + names.back(), random_bytes(100 + size_t(i) * 37, unsigned(i)));
  }
  size_t catalogued = 0;
  bool waited = false;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(astart("C:\\DATA\\", names[size_t(i)], 100 + i * 37), 0);
    const auto recs = records();
    const std::string arc = archive_on(0);
    ASSERT_GE(recs.size(), catalogued);  // never taken away
    for (size_t k = 0; k < recs.size(); ++k) {
      // Records appear in the order the members were archived, so record k always belongs to name
      // k.
      EXPECT_EQ(catalog::text_of(recs[k].filename), names[k]);
      EXPECT_LE(size_t(recs[k].offset) + 2 + 68 + 10 + size_t(recs[k].csize) + 16, arc.size())
          << names[k] << " catalogued before its bytes are on the diskette";
    }
    // Becomes true once there are fewer records than members so far. After the first member, for
    // instance, only 194 bytes are in the buffer.
    waited = waited || recs.size() < size_t(i) + 1;
    catalogued = recs.size();
  }
  // Together these two show that both cases occurred: some records had to wait, and some were
  // added by ordinary buffer writes before the final call.
  EXPECT_TRUE(waited);
  EXPECT_GT(catalogued, 0u);
  // No record is lost or doubled: each member is either in the index or waiting.
  EXPECT_EQ(vol->writer.records_waiting(), 30 - catalogued);
  // The end of the run writes out the rest.
  ASSERT_EQ(vol->writer.catalogue_all(), 0);
  EXPECT_EQ(records().size(), 30u);
  EXPECT_EQ(vol->writer.records_waiting(), 0u);
}

// A real drive asks for fewer directory updates: the records wait until
// the output has grown by the drive's interval, and still never name bytes
// the diskette lacks.
TEST_F(Members, OnARealDriveRecordsWaitForTheDrivesInterval) {
  run.no_prompts = true;
  run.out_blksize = 2048;
  opt().ctype = 'N';
  a->interval = 6000;
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    names.push_back(base::strprintf("F%02d.TXT", i));
    t.put("C:\\DATA\\" + names.back(), random_bytes(100 + size_t(i) * 37, unsigned(i)));
  }
  size_t catalogued = 0, updates = 0;
  size_t updated_at = 0;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(astart("C:\\DATA\\", names[size_t(i)], 100 + i * 37), 0);
    const auto recs = records();
    const std::string arc = archive_on(0);
    for (size_t k = 0; k < recs.size(); ++k)
      EXPECT_LE(size_t(recs[k].offset) + 2 + 68 + 10 + size_t(recs[k].csize) + 16, arc.size())
          << names[k] << " catalogued before its bytes are on the diskette";
    if (recs.size() > catalogued) {
      EXPECT_EQ(size_t(a->write_outs), updates + 1) << "records follow a directory update";
      EXPECT_GE(arc.size() - updated_at, 6000u - 2048u) << "an update before the interval";
      updates = size_t(a->write_outs);
      updated_at = arc.size();
    }
    EXPECT_EQ(size_t(a->write_outs), updates) << "an update without records after it";
    catalogued = recs.size();
  }
  EXPECT_GE(updates, 1u);
  EXPECT_LE(updates, 3u) << "about 16 KB written, an update each 6000 bytes at most";
  ASSERT_EQ(vol->writer.catalogue_all(), 0);
  EXPECT_EQ(records().size(), 30u);
}

// The index copy's members are committed each on a drive without an
// interval; on a real drive once, before the label names them.
TEST_F(Members, IndexCopyIsCommittedOnceOnARealDrive) {
  run.no_prompts = true;
  t.put("C:\\A.TXT", "abc");
  t.put("C:\\B.TXT", "defg");
  vol->writer.do_not_catalogue = true;
  for (uint32_t interval : {0u, 6000u}) {
    a->interval = interval;
    const int before = a->flushes;
    for (const char* name : {"A.TXT", "B.TXT"})
      ASSERT_EQ(vol->writer
                    .ASTART({.dir = "C:\\",
                             .name = name,
                             .fsize = name[0] == 'A' ? 3 : 4,
                             .groupid = 99,
                             .description = "(Index Save File)",
                             .ctype = opt().ctype})
                    .result,
                0);
    EXPECT_EQ(a->flushes - before, interval ? 0 : 2) << interval;
    ASSERT_EQ(vol->writer.commit_index_copy(), 0);
    EXPECT_EQ(a->flushes - before, 2 - (interval ? 1 : 0)) << interval;
  }
  EXPECT_EQ(file_index(), "");
}

// Plain data, unlike a header or trailer, may be cut anywhere. Of 1000 bytes the first 400 fill
// volume 1 and the other 600 open volume 2, with nothing put between them.
TEST_F(Members, StoredDataCrossesVolumesAtTheExactByte) {
  enter_with(0);
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  stream.ARCSPACE = 400;
  const std::string data = random_bytes(1000, 4);
  enter_with(1);
  vol->zip.write_archive(reinterpret_cast<const uint8_t*>(data.data()), 1000);
  // The count runs on across the change of volume.
  EXPECT_EQ(vol->zip.bytes_moved, 1000u);
  EXPECT_EQ(vol->zip.zip_status, 0);
  flush();
  EXPECT_EQ(archive_on(0), data.substr(0, 400));
  EXPECT_EQ(archive_on(1), data.substr(400));
  EXPECT_EQ(run.curvol, 2);
}

TEST_F(Members, NoFurtherVolumesOnAHardDisk) {
  opt().arcdtype = 10;
  ASSERT_EQ(vol->ZOLTOARC(0), 0);
  stream.ARCSPACE = 400;
  const std::string data(1000, 'x');
  vol->zip.write_archive(reinterpret_cast<const uint8_t*>(data.data()), 1000);
  // The second write comes after the disk is already full. It must leave the status at 1 and not
  // repeat the message.
  vol->zip.write_archive(reinterpret_cast<const uint8_t*>(data.data()), 1000);
  EXPECT_EQ(vol->zip.zip_status, 1);
  EXPECT_EQ(std::count(rep.lines.begin(), rep.lines.end(), "Insufficient space on archive disk"),
            1);
}

TEST_F(Members, VerifyTellsShorterFromDifferent) {
  run.no_prompts = true;
  t.put("C:\\H.TXT", "hello world");
  const int32_t h = 73 + int32_t(fixed_host_side("H.TXT").size());
  ASSERT_EQ(astart("C:\\", "H.TXT", 11), 0);
  run.fileindx = archived;  // the record the input is opened for
  vol->close_files();
  struct Case {
    std::string disk;
    int result;
    uint16_t status;
  };
  const Case cases[] = {{"hello world", 0, 0}, {"hello worl", 8, 4}, {"hellO world", 8, 3}};
  for (const Case& c : cases) {
    t.put("C:\\H.TXT", c.disk);
    ASSERT_EQ(vol->ZOLTOARC(1), 0);
    ASSERT_EQ(archive::pseek(stream, vol->input(), archived.offset + h, 0), 0);
    ASSERT_EQ(t.dos.open("C:\\H.TXT", dos::OpenMode::Read, vol->zip.WKHAND), 0);
    EXPECT_EQ(vol->zip.zip_verify('N', 11), c.result) << c.disk;
    EXPECT_EQ(vol->zip.zip_status, c.status) << c.disk;
    EXPECT_EQ(0, t.dos.close(vol->zip.WKHAND));
  }
}

// A write to the restored file that fails is reported once and marked, so
// that the restore does not call the archive data damaged as well; a short
// write with no error is a full disk.
TEST_F(Members, AFailedWriteToTheRestoredFileIsSaidOnce) {
  EXPECT_EQ(archive::target_write_error(0),
            "The target disk is full: the file is not restored (DOS error 39)");
  EXPECT_EQ(archive::target_write_error(39), archive::target_write_error(0));
  EXPECT_EQ(archive::target_write_error(5), "Error writing restore file (5)");

  t.put("C:\\R.TXT", "");
  ASSERT_EQ(t.dos.open("C:\\R.TXT", dos::OpenMode::Read, vol->zip.WKHAND), 0);
  const uint8_t bytes[4] = {'d', 'a', 't', 'a'};
  vol->zip.write_target(bytes, sizeof bytes);
  EXPECT_TRUE(vol->zip.target_write_failed);
  EXPECT_EQ(rep.lines, (std::vector<std::string>{"Error writing restore file (5)"}));
  EXPECT_EQ(0, t.dos.close(vol->zip.WKHAND));
  vol->zip.WKHAND = -1;
}

// On 360K FAT12 images in a diskette box.
class SpanningMembers : public Members, public ::testing::WithParamInterface<char> {
 protected:
  SpanningMembers() : Members(true) {}
};

TEST_P(SpanningMembers, MemberSpansThreeVolumesAndReadsBack) {
  const char ctype = GetParam();
  opt().ctype = ctype;
  // Compressed: random runs each followed by a repeat of 40 bytes before
  // it, so the member is smaller than the file (and so kept compressed)
  // and still fills three diskettes.
  std::string data = random_bytes(800000, 5);
  if (ctype != 'N') {
    const std::string runs = random_bytes(720000, 6);
    data.clear();
    for (size_t at = 0; at < runs.size(); at += 60) {
      data += runs.substr(at, 60);
      data += data.substr(data.size() - 50, 40);
    }
  }
  t.put("C:\\DATA\\BIG.BIN", data);
  const size_t h = 78 + fixed_host_side("DATA/BIG.BIN").size();
  program->archive_run = 1;
  enter_with(0);
  enter_with(1);
  enter_with(2);
  ASSERT_EQ(astart("C:\\DATA\\", "BIG.BIN", int32_t(data.size())), 0)
      << ::testing::PrintToString(rep.lines);
  EXPECT_NE(screen(1).find("Insert NEW archive diskette 2"), std::string::npos);
  const catalog::FILEINDX rec = archived;
  EXPECT_EQ(rec.ctype, ctype);
  EXPECT_LT(rec.csize, rec.fsize + 1);
  EXPECT_EQ(rec.disknbr, 1);
  EXPECT_EQ(rec.ldisknbr, 3);
  EXPECT_EQ(rec.offset, 0);
  vol->close_files();

  // The chain: labels and volume records.
  EXPECT_EQ(label_on(0, 1).next, 2);
  EXPECT_EQ(label_on(1, 2).prev, 1);
  EXPECT_EQ(label_on(1, 2).next, 3);
  EXPECT_EQ(label_on(2, 3).prev, 2);
  EXPECT_EQ(label_on(2, 3).next, 0);
  auto recs = volume_records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].next, 2);
  EXPECT_EQ(recs[1].prev, 1);
  EXPECT_EQ(recs[1].next, 3);
  EXPECT_EQ(recs[2].prev, 2);

  // Volume 2 is data to the last free byte; header and trailer are whole.
  const std::string one = archive_on(0), two = archive_on(1), three = archive_on(2);
  dos::DiskFree df;
  insert(1);
  ASSERT_EQ(t.dos.free_space('A', df), 0);
  EXPECT_EQ(df.free_clusters, 0);
  const std::string stored = one.substr(h) + two + three.substr(0, three.size() - 16);
  EXPECT_EQ(stored.size(), size_t(rec.csize));
  EXPECT_EQ(ctype == 'N' ? stored : dynamite(stored), data);
  EXPECT_EQ(three.substr(three.size() - 14, 4), "EnDf");
  EXPECT_EQ(u32(three, three.size() - 4), xor_words(data));

  // Restored through the read stream, asking for each volume in turn.
  keys->screens.clear();
  enter_with(0);
  enter_with(1);
  enter_with(2);
  run.fileindx = rec;
  ASSERT_EQ(vol->ZOLTOARC(1), 0);
  ASSERT_EQ(archive::pseek(stream, vol->input(), rec.offset + int32_t(h), 0), 0);
  ASSERT_EQ(t.dos.create("C:\\OUT.BIN", 0, vol->zip.WKHAND), 0);
  EXPECT_EQ(vol->zip.zip_restore(ctype, rec.csize), 0);
  EXPECT_EQ(0, t.dos.close(vol->zip.WKHAND));
  EXPECT_EQ(t.get("C:\\OUT.BIN"), data);
  EXPECT_EQ(vol->zip.check_value(), uint32_t(rec.check));
  ASSERT_EQ(keys->screens.size(), 3u);
  EXPECT_NE(screen(1).find("Insert archive disk 2 into drive A."), std::string::npos);
  EXPECT_NE(screen(2).find("Insert archive disk 3 into drive A."), std::string::npos);
}

// Runs the test once with the data stored ('N') and once compressed ('1').
INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, SpanningMembers, ::testing::Values('N', '1'),
                         voltest::ctype_case_name);

}  // namespace
