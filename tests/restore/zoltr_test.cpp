// ZOLTR: members archived onto diskettes and restored byte for byte with
// their stamps and attributes, the overwrite rules, verification, volume
// spanning, damaged headers and damaged data.
#include <sys/stat.h>

#include <filesystem>

#include "dos/clock.h"
#include "restore_fixture.h"
#include "support/files.h"

namespace {

using namespace restest;
using restore::check_member_header;
namespace fs = std::filesystem;

// DOS packs a date as years since 1980 times 512, month times 32, plus the day: 40 * 512 + 192 +
// 15 = 20687.
constexpr uint16_t kDate = (2020 - 1980) * 512 + 6 * 32 + 15;  // 15 June 2020
// Hours times 2048 plus minutes times 32 give 20480 + 960 = 21440. The low five bits count seconds
// in steps of two and are zero here, so the stamp falls on a whole minute.
constexpr uint16_t kTime = 10 * 2048 + 30 * 32;                // 10:30

// Archives six members of different size, attribute and compression type first, deletes the
// originals, then restores each from its record. With the originals gone, whatever is read back
// must have come from the diskette.
TEST_F(RestoreTest, RestoresBytesStampAndAttributes) {
  struct Case {
    const char* name;
    std::string data;
    uint8_t attr;
    char ctype;
  };
  // The attribute bytes are DOS bits: 0x20 archive, 0x01 read-only, 0x02 hidden. The empty member
  // covers a restore without a single data byte.
  const std::vector<Case> cases = {
      {"PLAIN.TXT", "plain stored text\r\n", 0x20, 'N'},
      {"PACKED.DAT", random_bytes(40000, 3), 0x20, '1'},
      {"SMALLDIC.DAT", random_bytes(5000, 4), 0x20, '3'},
      {"EMPTY.TXT", "", 0x20, 'N'},
      {"READONLY.TXT", "keep me", 0x21, '2'},
      {"HIDDEN.SYS", "hidden", 0x22, 'N'},
  };
  std::vector<catalog::FILEINDX> recs;
  for (const Case& c : cases)
    recs.push_back(archive("C:\\DATA\\", c.name, c.data, c.attr, kDate, kTime, c.ctype));
  // Closes the archive output before anything is read back. The other tests that write members
  // keep the same order: archive, finish_output, then zoltr.
  finish_output();
  for (const Case& c : cases) {
    // DOS refuses to delete a read-only file, so the attributes are cleared first. Without this
    // READONLY.TXT would stop the test at the remove.
    EXPECT_EQ(0, t.dos.set_attrib(std::string("C:\\DATA\\") + c.name, 0));
    ASSERT_EQ(t.dos.remove(std::string("C:\\DATA\\") + c.name), 0);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = std::string("C:\\DATA\\") + cases[i].name;
    // recs was filled in the order of cases, so the same index gives a member's record and its
    // expected contents.
    EXPECT_EQ(zoltr(recs[i]), restore::kRestored)
        << cases[i].name << ::testing::PrintToString(rep.lines);
    EXPECT_EQ(t.get(path), cases[i].data) << cases[i].name;
    const dos::FindData fd = stamp(path);
    EXPECT_EQ(fd.date, kDate);
    EXPECT_EQ(fd.time, kTime);
    // The restored file is expected with the archive bit on top of the recorded attributes. The
    // cases here carry that bit already, so 0x21 stays 0x21.
    EXPECT_EQ(attrib(path), cases[i].attr | 0x20) << cases[i].name;
    // WKHAND is -1 while no output file is open. A handle left behind would make the next zoltr
    // call stop the program, as ConsistencyChecksStopTheProgram shows.
    EXPECT_EQ(vol->zip.WKHAND, -1);
  }
  EXPECT_TRUE(rep.lines.empty()) << ::testing::PrintToString(rep.lines);
}

TEST_F(RestoreTest, RestoresIntoAnotherDirectoryAndMakesIt) {
  const auto rec = archive("C:\\DATA\\", "A.TXT", "text a");
  finish_output();
  // The second argument replaces the directory from the member header. It is given without a
  // trailing backslash, and the separator is put in before the file name, as the target checked
  // below shows.
  EXPECT_EQ(zoltr(rec, "C:\\ELSE\\DEEP"), 0);
  EXPECT_EQ(t.get("C:\\ELSE\\DEEP\\A.TXT"), "text a");
  EXPECT_EQ(r->zoltr.target, "C:\\ELSE\\DEEP\\A.TXT");
}

// Host names as the archive took them: "My Documents/2026 reports/Quarterly Report.pdf".
TEST_F(RestoreTest, HostNamesComeBackWithTheFileAndItsDirectories) {
  // The file is made through the host file system, not through DOS, because its long names have no
  // direct DOS spelling.
  brim_test::write_file(t.c_root + "/My Documents/2026 reports/Quarterly Report.pdf", "q");
  opt().ctype = 'N';
  // ASTART is called directly with the short DOS aliases of the directory and file. The long host
  // names are not passed in; the restore must get them back out of the written member.
  const archive::MemberResult written = vol->writer.ASTART({.dir = "C:\\MYDOC~DF\\2026R~WZ\\",
                                                            .name = "QUART~M5.PDF",
                                                            .fsize = 1,
                                                            .fattr = 0x20,
                                                            .fdate = kDate,
                                                            .ftime = kTime,
                                                            .ctype = opt().ctype});
  ASSERT_EQ(written.result, 0);
  const auto rec = written.rec;
  finish_output();
  // Takes the directories away with the file, so the restore has to make both levels again under
  // their host names.
  fs::remove_all(t.c_root + "/My Documents");
  restore::HostNames seen;
  // The callback copies the names while zoltr runs, which shows that they were read from the
  // member and not merely found on disk.
  r->zoltr.names_read = [&](const restore::HostNames& n) { seen = n; };
  EXPECT_EQ(zoltr(rec), restore::kRestored) << ::testing::PrintToString(rep.lines);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/My Documents/2026 reports/Quarterly Report.pdf"),
            "q");
  EXPECT_EQ(seen.file, "Quarterly Report.pdf");
  // On disk again under its host name: that file is the one the overwrite
  // option speaks of.
  brim_test::write_file(t.c_root + "/My Documents/2026 reports/Quarterly Report.pdf", "new");
  // With 'N' the existing file must be found under its long name. A lookup by the alias alone
  // would miss it and overwrite \"new\". The result is still kRestored, so that value does not
  // prove that bytes were written.
  opt().overlay = 'N';
  EXPECT_EQ(zoltr(rec), restore::kRestored);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/My Documents/2026 reports/Quarterly Report.pdf"),
            "new");
  opt().overlay = 'Y';
  EXPECT_EQ(zoltr(rec), restore::kRestored);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/My Documents/2026 reports/Quarterly Report.pdf"),
            "q");
  // Into another directory: the file keeps its host name, the directory is
  // made under its DOS name.
  EXPECT_EQ(zoltr(rec, "C:\\ELSE"), restore::kRestored);
  EXPECT_EQ(brim_test::read_file(t.c_root + "/ELSE/Quarterly Report.pdf"), "q");
  // Counts the entries of the folder. One entry means that the repeated restores did not leave a
  // second copy beside the first under the DOS alias.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.c_root + "/My Documents/2026 reports"),
                          fs::directory_iterator()),
            1);
}

// Puts unusable host names into otherwise good members. The restore must drop both names and fall
// back to the DOS name and directory, not fail and not write elsewhere.
TEST_F(RestoreTest, HostileHostNamesAreIgnored) {
  struct Case {
    const char* str3;
    const char* str4;
  };
  // The pairs cover parent steps, separators inside a name, names that do not belong to the DOS
  // name, too many components, and control or non-text bytes.
  const Case cases[] = {
      {"../x", "../x"},
      {"a/b", "a/b"},
      {"other.txt", "ELSEWHERE"},  // names that show as other DOS names
      {"..", "."},
      {"a.txt", "DATA/extra"},  // more components than the directory has
      {"\x01"
       "a.txt",
       "d\xff"},
  };
  int n = 0;
  // The walk below lists the root itself as \".\" and its DATA directory. Each round adds one
  // file, since the files restored earlier stay in place.
  std::vector<std::string> expected = {".", "DATA"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.str3);
    // A fresh name for each round, A0.TXT, A1.TXT and so on, keeps the rounds from overwriting one
    // another. The single digit also keeps the expected list in sorted order.
    const std::string name = "A" + std::to_string(n++) + ".TXT";
    t.put("C:\\DATA\\" + name, "data");
    opt().ctype = 'N';
    const archive::MemberResult member = vol->writer.ASTART({.dir = "C:\\DATA\\",
                                                             .name = name,
                                                             .fsize = 4,
                                                             .fattr = 0x20,
                                                             .fdate = kDate,
                                                             .ftime = kTime,
                                                             .str3 = c.str3,
                                                             .str4 = c.str4,
                                                             .ctype = opt().ctype});
    ASSERT_EQ(member.result, 0);
    const auto rec = member.rec;
    finish_output();
    fs::remove(t.c_root + "/DATA/" + name);
    EXPECT_EQ(zoltr(rec), restore::kRestored) << ::testing::PrintToString(rep.lines);
    // Both names must be empty after the call, so a rejected pair leaves nothing that later steps
    // could use as a path.
    EXPECT_TRUE(r->zoltr.host_names.file.empty());
    EXPECT_TRUE(r->zoltr.host_names.dirs.empty());
    EXPECT_EQ(brim_test::read_file(t.c_root + "/DATA/" + name), "data");
    // Nothing else was written anywhere.
    std::vector<std::string> written;
    // The walk starts one level above the C: root, so a file that escaped through \"../x\" would
    // be listed too. Paths holding \"/BRIM\" are left out of the comparison.
    for (const auto& e : fs::recursive_directory_iterator(fs::path(t.c_root).parent_path()))
      if (e.path().string().find("/BRIM") == std::string::npos)
        written.push_back(e.path().lexically_relative(t.c_root).string());
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(written.begin(), written.end());
    expected.push_back("DATA/" + name);
    EXPECT_EQ(written, expected);
  }
}

// One row of the overwrite table: the option letter, the age of the file on disk and whether the
// archived copy must win.
struct Overwrite {
  char option;
  int disk_hours;  // hour of the file on disk (the archived copy is 10:30)
  bool replaced;
};
class OverwriteRules : public RestoreTest, public ::testing::WithParamInterface<Overwrite> {};

TEST_P(OverwriteRules, ExistingFileByOption) {
  const Overwrite c = GetParam();
  const auto rec = archive("C:\\DATA\\", "A.TXT", "archived copy", 0x20, kDate, kTime);
  finish_output();
  t.put("C:\\DATA\\A.TXT", "on disk");
  // Hour 10 gets 30 minutes as well: 10 * 2048 + 30 * 32 = 21440, exactly kTime, which makes the
  // equal case. Hours 8 and 12 give 16384 and 24576, one older and one newer than the archived
  // copy.
  set_stamp("C:\\DATA\\A.TXT", kDate,
            uint16_t(c.disk_hours * 2048 + (c.disk_hours == 10 ? 30 * 32 : 0)));
  opt().overlay = c.option;
  uint32_t skipped = 0;
  // The callback adds up the bytes passed over. A file that is kept counts with its whole archived
  // size, the 13 characters of \"archived copy\"; a replaced file adds nothing.
  r->zoltr.skipped = [&](uint32_t n) { skipped += n; };
  // Zero comes back whether the file was replaced or kept. Keeping a file by option is not a
  // failure, so the contents have to be checked separately.
  EXPECT_EQ(zoltr(rec), 0);
  EXPECT_EQ(t.get("C:\\DATA\\A.TXT"), c.replaced ? "archived copy" : "on disk");
  EXPECT_EQ(skipped, c.replaced ? 0u : 13u);
  EXPECT_TRUE(keys->screens.empty());  // nothing asked
}
INSTANTIATE_TEST_SUITE_P(Table, OverwriteRules,
                         ::testing::Values(Overwrite{'N', 8, false}, Overwrite{'Y', 12, true},
                                           Overwrite{'U', 8, true},     // archived two hours later
                                           Overwrite{'U', 10, false},   // same date and time
                                           Overwrite{'U', 12, false}),  // disk file newer
                         [](const ::testing::TestParamInfo<Overwrite>& i) {
                           // Builds names such as optionU_disk_file_at_10h. GoogleTest needs each
                           // name to be unique and made of letters, digits and underscores, so the
                           // option and the hour both go in.
                           return std::string("option") + i.param.option + "_disk_file_at_" +
                                  std::to_string(i.param.disk_hours) + "h";
                         });

TEST_F(RestoreTest, StubIsReplacedByUpdateAndReadOnlyFileIsOpenedFirst) {
  const auto rec = archive("C:\\DATA\\", "A.TXT", "archived", 0x20, kDate, kTime);
  finish_output();
  t.put("C:\\DATA\\A.TXT", "");
  set_stamp("C:\\DATA\\A.TXT", kDate, 12 * 2048);  // a stub: 12:00a is time 0
  // This second stamp is the one that counts. Time 0 on the same date is older than 10:30, so 'U'
  // replaces the file; at 12:00 it would have been kept.
  set_stamp("C:\\DATA\\A.TXT", kDate, 0);
  // 0x21 is read-only plus archive. The restore has to get past the read-only bit before it can
  // write over the file.
  EXPECT_EQ(0, t.dos.set_attrib("C:\\DATA\\A.TXT", 0x21));
  opt().overlay = 'U';
  EXPECT_EQ(zoltr(rec), 0);
  EXPECT_EQ(t.get("C:\\DATA\\A.TXT"), "archived");
  // The read-only bit belonged to the old file. The member was archived with 0x20, so the bit must
  // not survive the replacement.
  EXPECT_EQ(attrib("C:\\DATA\\A.TXT") & 1, 0);
}

TEST_F(RestoreTest, AskAnswersContNoReplaceForTheRestOfTheRun) {
  const auto a = archive("C:\\DATA\\", "A.TXT", "archived a");
  const auto b = archive("C:\\DATA\\", "B.TXT", "archived b");
  finish_output();
  t.put("C:\\DATA\\A.TXT", "disk a");
  t.put("C:\\DATA\\B.TXT", "disk b");
  opt().overlay = 'A';
  // One key is queued for two files. The answer turns the overlay option from 'A' to 'N', so B.TXT
  // is kept without a second question, and exactly one screen is recorded.
  key('O');  // "cont. nO replace"
  EXPECT_EQ(zoltr(a), 0);
  EXPECT_EQ(zoltr(b), 0);
  EXPECT_EQ(t.get("C:\\DATA\\A.TXT"), "disk a");
  EXPECT_EQ(t.get("C:\\DATA\\B.TXT"), "disk b");
  ASSERT_EQ(keys->screens.size(), 1u);
  EXPECT_NE(keys->screens[0].find("File A.TXT already exists.  Ok to replace?"), std::string::npos);
  EXPECT_NE(keys->screens[0].find("cont. nO replace"), std::string::npos);
  EXPECT_EQ(opt().overlay, 'N');
  EXPECT_EQ(program->help_topic, 57);
}

TEST_F(RestoreTest, AskAnswers) {
  struct Case {
    int key;
    bool replaced;
    char option_after;
  };
  // 'Y', 'N', Esc and 'U' settle this one file and leave the option at 'A'. 'C' and 'R' also
  // change it, to 'U' and 'Y', and so decide for the files that follow.
  for (const Case c : {Case{'Y', true, 'A'}, Case{'N', false, 'A'}, Case{ui::key::Esc, false, 'A'},
                       Case{'U', true, 'A'}, Case{'C', true, 'U'}, Case{'R', true, 'Y'}}) {
    const auto rec = archive("C:\\DATA\\", "A.TXT", "archived", 0x20, kDate, kTime);
    finish_output();
    t.put("C:\\DATA\\A.TXT", "disk");
    // Time 0 makes the disk file older than the archived 10:30, so the answers 'U' and 'C', which
    // compare stamps, end in a replacement.
    set_stamp("C:\\DATA\\A.TXT", kDate, 0);
    // Set again in each round because the 'C' answer leaves 'U' behind, and then the next round
    // would not ask.
    opt().overlay = 'A';
    key(c.key);
    EXPECT_EQ(zoltr(rec), 0);
    EXPECT_EQ(t.get("C:\\DATA\\A.TXT"), c.replaced ? "archived" : "disk") << c.key;
    EXPECT_EQ(opt().overlay, c.option_after) << c.key;
  }
}

TEST_F(RestoreTest, VerifyRunWritesNothingAndReportsTheCheckValue) {
  const auto good = archive("C:\\DATA\\", "GOOD.TXT", "good data here");
  const auto bad = archive("C:\\DATA\\", "BAD.TXT", "data to be damaged");
  finish_output();
  // Flip one byte of BAD.TXT's stored data on the diskette.
  std::vector<uint8_t> arc = file_on(0, "A:ARCHIVE.DAT");
  // A member starts with a two-byte length that counts the header bytes after it, so the data
  // begin at offset + 2 + length. A header length of 75 at offset 0 puts the first data byte at
  // 77.
  const size_t data_at = size_t(bad.offset) + 2 + catalog::get_u16(arc.data() + bad.offset);
  arc[data_at + 3] ^= 0x40;
  put_file(0, "A:\\ARCHIVE.DAT", voltest::to_string(arc));
  // GOOD.TXT is deleted and BAD.TXT is left on disk. The verify run must neither create the first
  // nor touch the second.
  EXPECT_EQ(0, t.dos.remove("C:\\DATA\\GOOD.TXT"));
  const std::string before = t.get("C:\\DATA\\BAD.TXT");

  r->zoltr.verify_run = true;
  EXPECT_EQ(zoltr(good), 0);
  // The key is queued after the good member has passed, because the damaged one is the one that
  // stops for an answer. The single screen checked below confirms this.
  key(ui::key::Enter);
  EXPECT_EQ(zoltr(bad), restore::kCheckFailed);
  EXPECT_FALSE(exists("C:\\DATA\\GOOD.TXT"));
  EXPECT_EQ(t.get("C:\\DATA\\BAD.TXT"), before);
  ASSERT_EQ(keys->screens.size(), 1u);
  EXPECT_NE(keys->screens[0].find("CRC error on file BAD.TXT"), std::string::npos);
  EXPECT_NE(keys->screens[0].find("Disk error in archive data.  File has errors"),
            std::string::npos);
  EXPECT_EQ(program->help_topic, 53);
}

TEST_F(RestoreTest, NoCheckValueRecordedMeansNoComparison) {
  auto rec = archive("C:\\DATA\\", "A.TXT", "some data");
  finish_output();
  std::vector<uint8_t> arc = file_on(0, "A:ARCHIVE.DAT");
  // Damages the first data byte, found as offset + 2 + header length.
  arc[size_t(rec.offset) + 2 + catalog::get_u16(arc.data() + rec.offset)] ^= 1;
  put_file(0, "A:\\ARCHIVE.DAT", voltest::to_string(arc));
  // A check value of 0 in the record means that none was recorded. The damaged byte then passes
  // without a message and the restore still returns 0.
  rec.check = 0;
  EXPECT_EQ(0, t.dos.remove("C:\\DATA\\A.TXT"));
  EXPECT_EQ(zoltr(rec), 0);
  EXPECT_TRUE(keys->screens.empty());
}

TEST_F(RestoreTest, DamagedCompressedDataLeavesNoFileBehind) {
  auto rec = archive("C:\\DATA\\", "A.DAT", random_bytes(20000, 9), 0x20, kDate, kTime, '1');
  finish_output();
  std::vector<uint8_t> arc = file_on(0, "A:ARCHIVE.DAT");
  const size_t data_at = size_t(rec.offset) + 2 + catalog::get_u16(arc.data() + rec.offset);
  // The header and the first two data bytes stay as they were, so the member is found and accepted
  // and the failure comes from the decompression itself.
  for (size_t i = data_at + 2; i < data_at + size_t(rec.csize); ++i) arc[i] = 0xFF;
  put_file(0, "A:\\ARCHIVE.DAT", voltest::to_string(arc));
  EXPECT_EQ(0, t.dos.remove("C:\\DATA\\A.DAT"));
  EXPECT_EQ(zoltr(rec), restore::kFailed);
  EXPECT_TRUE(reported("error decompressing/reading archive data"));
  // Output may have been started before the damage was met. The restore must close and remove it,
  // so that a partial file is never taken for a restored one.
  EXPECT_FALSE(exists("C:\\DATA\\A.DAT"));
  EXPECT_EQ(vol->zip.WKHAND, -1);
}

TEST_F(RestoreTest, VolumeEndingEarlyIsDamageNotSuccess) {
  auto rec = archive("C:\\DATA\\", "A.DAT", random_bytes(3000, 2));
  finish_output();
  std::vector<uint8_t> arc = file_on(0, "A:ARCHIVE.DAT");
  // Drops the 16 bytes that close the member and another 1000 before them, so the volume ends
  // inside the data although the record promises more.
  arc.resize(arc.size() - 16 - 1000);
  put_file(0, "A:\\ARCHIVE.DAT", voltest::to_string(arc));
  EXPECT_EQ(0, t.dos.remove("C:\\DATA\\A.DAT"));
  EXPECT_EQ(zoltr(rec), restore::kFailed);
  EXPECT_FALSE(exists("C:\\DATA\\A.DAT"));
}

// Headers as a damaged or hostile volume may hold them.
struct BadHeader {
  const char* what;
  std::function<void(archive::MemberHeader&)> change;
};
TEST_F(RestoreTest, DamagedHeadersAreReportedAndNothingIsWritten) {
  const std::vector<BadHeader> cases = {
      {"parent name", [](archive::MemberHeader& h) { h.filename = ".."; }},
      {"separator in name", [](archive::MemberHeader& h) { h.filename = "A\\B.TXT"; }},
      {"device name", [](archive::MemberHeader& h) { h.filename = "PRN"; }},
      {"long name", [](archive::MemberHeader& h) { h.filename = "ABCDEFGHI.TXT"; }},
      {"parent in directory", [](archive::MemberHeader& h) { h.dir = "C:\\DATA\\..\\..\\"; }},
      {"relative directory", [](archive::MemberHeader& h) { h.dir = "DATA\\"; }},
      {"device directory", [](archive::MemberHeader& h) { h.dir = "C:\\LPT1\\"; }},
      {"no trailing backslash", [](archive::MemberHeader& h) { h.dir = "C:\\DATA"; }},
      {"negative size", [](archive::MemberHeader& h) { h.fsize = -5; }},
      {"directory attribute", [](archive::MemberHeader& h) { h.fattr = 0x10; }},
      {"unknown type", [](archive::MemberHeader& h) { h.ctype = 'Z'; }},
  };
  // Each round starts from a valid header and applies one change, so a rejection can be put down
  // to that field. The header is first checked in memory and then read from a volume.
  for (const BadHeader& c : cases) {
    archive::MemberHeader h;
    h.filename = "A.TXT";
    h.dir = "C:\\DATA\\";
    h.fsize = 4;
    h.fattr = 0x20;
    c.change(h);
    std::vector<uint8_t> bytes = archive::encode(h);
    archive::MemberHeader out;
    // The value 2 marks a header whose layout can be read but whose contents are not acceptable.
    // Lengths or tags that do not fit give 1, as HeaderLengthsThatDoNotFit shows.
    EXPECT_EQ(check_member_header(bytes.data(), bytes.size(), out), 2) << c.what;
    // The same header on a volume: reported, nothing created.
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put_label(0, catalog::fresh_label(1, 0, today()));
    put_file(0, "A:\\ARCHIVE.DAT", voltest::to_string(bytes));
    catalog::FILEINDX rec;
    // The first and the last volume are the same, so the member lies on one diskette and no change
    // of volume comes into play.
    rec.disknbr = rec.ldisknbr = 1;
    rec.csize = 4;
    // Volumes count from 1, so 0 matches none of them. The volume just rewritten is not mistaken
    // for the one read in the round before.
    run.curvol = 0;
    // The expected report is the same text in each round. Without the clear, an earlier round's
    // line would satisfy the check.
    rep.lines.clear();
    EXPECT_EQ(zoltr(rec), restore::kFailed) << c.what;
    EXPECT_TRUE(reported("ZOLTR:  Damaged member header on volume 1 at offset 0; file skipped"))
        << c.what;
  }
  EXPECT_FALSE(exists("C:\\DATA\\A.TXT"));
  // Not even the directory may appear: the header has to be refused before any path from it is
  // created.
  EXPECT_FALSE(std::filesystem::exists(t.c_root + "/DATA"));
}

TEST_F(RestoreTest, HeaderLengthsThatDoNotFit) {
  archive::MemberHeader h;
  h.filename = "A.TXT";
  h.dir = "C:\\DATA\\";
  std::vector<uint8_t> good = archive::encode(h);
  archive::MemberHeader out;
  EXPECT_EQ(check_member_header(good.data(), good.size(), out), 0);
  EXPECT_EQ(out.dir, "C:\\DATA\\");
  // The fixed part takes 64 bytes and four empty strings need one terminator each, so 68 is the
  // least possible length and 67 is just too short. The last two values reach past the end of the
  // buffer.
  for (uint16_t len : {uint16_t(0), uint16_t(67), uint16_t(good.size() + 5), uint16_t(0xFFFF)}) {
    std::vector<uint8_t> b = good;
    catalog::put_u16(b.data(), len);
    EXPECT_EQ(check_member_header(b.data(), b.size(), out), 1) << len;
  }
  // One byte cannot hold the two-byte length, so the check must return before it reads it.
  EXPECT_EQ(check_member_header(good.data(), 1, out), 1);
  std::vector<uint8_t> tag = good;
  // Byte 2 is the first one after the length and belongs to the tag that opens the header.
  tag[2] = 'X';
  EXPECT_EQ(check_member_header(tag.data(), tag.size(), out), 1);
}

TEST_F(RestoreTest, DamagedCatalogueRecordIsNotFollowed) {
  // Each change breaks one field: no first volume, a negative offset, a negative size, or a last
  // volume before the first. No diskette is prepared, so the record has to be refused on its own
  // values.
  for (auto change : std::vector<std::function<void(catalog::FILEINDX&)>>{
           [](catalog::FILEINDX& r) { r.disknbr = 0; }, [](catalog::FILEINDX& r) { r.offset = -1; },
           [](catalog::FILEINDX& r) { r.csize = -1; },
           [](catalog::FILEINDX& r) { r.ldisknbr = 0; }}) {
    catalog::FILEINDX rec;
    rec.disknbr = rec.ldisknbr = 1;
    catalog::set_text(rec.filename, "A.TXT");
    change(rec);
    EXPECT_EQ(zoltr(rec), restore::kFailed);
  }
  EXPECT_TRUE(reported("ZOLTR:  Damaged catalogue record for A.TXT; file skipped"));
}

// A record that points at another file's member (its own data never
// reached the volume): nothing is restored under either name.
TEST_F(RestoreTest, RecordNamingAnotherMemberIsDamage) {
  const auto first = archive("C:\\DATA\\", "BRMVALEX.DAT", "options bytes");
  auto stale = archive("C:\\DATA\\SUB2\\", "NEW.TXT", "extra\r\n");
  finish_output();
  ASSERT_EQ(t.dos.remove("C:\\DATA\\BRMVALEX.DAT"), 0);
  ASSERT_EQ(t.dos.remove("C:\\DATA\\SUB2\\NEW.TXT"), 0);
  // Everything that locates and checks the data now comes from the other record. Size and check
  // value agree with the member, so the file name is left to reveal the mix-up.
  stale.disknbr = first.disknbr;
  stale.ldisknbr = first.ldisknbr;
  stale.offset = first.offset;
  stale.csize = first.csize;
  stale.check = first.check;
  EXPECT_EQ(zoltr(stale), restore::kFailed);
  EXPECT_TRUE(reported("ZOLTR:  Volume 1 offset 0 holds BRMVALEX.DAT, not NEW.TXT; file skipped"))
      << ::testing::PrintToString(rep.lines);
  EXPECT_FALSE(exists("C:\\DATA\\SUB2\\BRMVALEX.DAT"));
  EXPECT_FALSE(exists("C:\\DATA\\SUB2\\NEW.TXT"));
  EXPECT_FALSE(exists("C:\\DATA\\BRMVALEX.DAT"));
  EXPECT_EQ(vol->zip.WKHAND, -1);
  // The record of the member itself still restores it.
  rep.lines.clear();
  // The refusal concerns the stale record and not the volume, so the member's own record must
  // still work afterwards.
  EXPECT_EQ(zoltr(first), restore::kRestored) << ::testing::PrintToString(rep.lines);
  EXPECT_EQ(t.get("C:\\DATA\\BRMVALEX.DAT"), "options bytes");
}

TEST_F(RestoreTest, TargetDirectoryFromTheCatalogueMustBeAProperPath) {
  const auto rec = archive("C:\\DATA\\", "A.TXT", "x");
  finish_output();
  // The three paths hold parent steps, a device name as a directory, and an empty component
  // between two backslashes.
  for (const char* dir : {"C:\\..\\..\\", "C:\\DATA\\NUL\\", "C:\\A\\\\B\\"}) {
    EXPECT_EQ(zoltr(rec, dir), restore::kFailed) << dir;
  }
  EXPECT_TRUE(restore::valid_dos_dir("C:\\"));
  // A relative directory passes here as long as it ends in a backslash. The member header check is
  // stricter and refuses \"DATA\\\", as the damaged header cases show.
  EXPECT_TRUE(restore::valid_dos_dir("SUB\\"));
  EXPECT_FALSE(restore::valid_dos_dir("C:\\" + std::string(70, 'A')));
  // A directory as deep as an archived file's may be (the record holds 99
  // characters of path) is taken; one past it is not.
  std::string deep = "C:\\";
  while (deep.size() + 9 <= 98) deep += "ABCDEFGH\\";
  // The loop stops at 3 + 10 * 9 = 93 characters. One more component would make 102, past the 99
  // that the record can hold.
  EXPECT_GT(deep.size(), 66u);
  EXPECT_TRUE(restore::valid_dos_dir(deep)) << deep;
  EXPECT_FALSE(restore::valid_dos_dir(deep + "ABCDEFGH\\")) << deep;
}

TEST_F(RestoreTest, ConsistencyChecksStopTheProgram) {
  const auto rec = archive("C:\\DATA\\", "A.TXT", "x");
  finish_output();
  r->zoltr.action = 'Q';
  // These checks end the program, so the call runs inside exit_status_of, which hands back the
  // exit status instead.
  EXPECT_EQ(voltest::exit_status_of([&] { zoltr(rec); }), 8);
  EXPECT_TRUE(reported("ZOLTR invalid action of Q"));
  // The action has to be valid again, or the second call would stop at the first check and never
  // reach the one on WKHAND.
  r->zoltr.action = 'R';
  vol->zip.WKHAND = 5;
  EXPECT_EQ(voltest::exit_status_of([&] { zoltr(rec); }), 8);
  EXPECT_TRUE(reported("Unexpected open of WKHAND"));
  // 5 was never a handle opened here, so the field goes back to -1 before the fixture is taken
  // down.
  vol->zip.WKHAND = -1;
}

class SpanningRestore : public RestoreTest, public ::testing::WithParamInterface<char> {
 protected:
  SpanningRestore() : RestoreTest(6, true) {}
};

TEST_P(SpanningRestore, MemberAcrossThreeVolumesAsksForEachInTurn) {
  // The prompts are switched on because the test checks which diskette is asked for and in what
  // order.
  run.no_prompts = false;
  // The fixed seed gives the same bytes on each run. Random data hardly compress, so the
  // compressed case fills three volumes just as the stored one does.
  std::mt19937 gen(11);
  std::string data(800000, '\0');
  for (char& ch : data) ch = char(gen());
  program->archive_run = 1;
  // Each call queues the diskette for one prompt. The index counts from 0 and the volume from 1,
  // so index 2 answers the request for disk 3.
  enter_with(0);
  enter_with(1);
  enter_with(2);
  const auto rec = archive("C:\\DATA\\", "BIG.BIN", data, 0x20, kDate, kTime, GetParam());
  ASSERT_EQ(rec.ldisknbr, 3);
  finish_output();
  program->archive_run = 0;
  EXPECT_EQ(0, t.dos.remove("C:\\DATA\\BIG.BIN"));
  // Drops the screens from writing the archive, so that the three counted below belong to the
  // restore.
  keys->screens.clear();
  enter_with(0);
  enter_with(1);
  enter_with(2);
  EXPECT_EQ(zoltr(rec), 0) << ::testing::PrintToString(rep.lines);
  EXPECT_EQ(t.get("C:\\DATA\\BIG.BIN"), data);
  ASSERT_EQ(keys->screens.size(), 3u);
  EXPECT_NE(keys->screens[0].find("Insert archive disk 1 into drive A."), std::string::npos);
  EXPECT_NE(keys->screens[1].find("Insert archive disk 2 into drive A."), std::string::npos);
  EXPECT_NE(keys->screens[2].find("Insert archive disk 3 into drive A."), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, SpanningRestore, ::testing::Values('N', '1'),
                         voltest::ctype_case_name);

}  // namespace

namespace {

// A member of "data" for C:\NEW\A.TXT stamped kDate kTime, its header
// written out by hand with `fifth` after the four strings ("" none).
std::string hand_member(const std::string& fifth) {
  // Puts the low byte first, as the archive stores its numbers: 75 becomes 4B 00.
  auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  // The length 11 is given because the literal holds zero bytes: 7 characters of path, its
  // terminator and three empty strings. A fifth string brings its own terminator.
  const std::string strings =
      std::string("C:\\NEW\\\0\0\0\0", 11) + fifth + (fifth.empty() ? "" : std::string(1, '\0'));
  // The length leaves out its own two bytes and covers the 64 fixed bytes and the strings. Without
  // a fifth string it is 64 + 11 = 75, and \"data\" starts at byte 77.
  return le16(unsigned(64 + strings.size())) + "ASTARTqw" +
         std::string("A.TXT\0\0\0\0\0\0\0\0", 13) + std::string(1, '\0') +
         std::string("\0\0\0\0", 4) + le16(kDate) + le16(kTime) + std::string("\x04\0\0\0", 4) +
         le16(0x20) + le16(kDate) + le16(kTime) + le16(0) + "N " + std::string(20, 'X') + strings +
         "data" + std::string("\x0E\0EnDf\0\0\x04\0\0\0\0\0\0\0", 16);
}

struct Kept {
  const char* what;
  std::string fifth;
  unsigned mode, folder_mode;  // before the umask
  int64_t extra_ns;            // after the DOS stamp's first second
};

// Volumes written before the fifth string restore as they always did: the
// file with the default bits and the DOS stamp's time; one with it gets
// its bits, its folder's and its exact time.
TEST_F(RestoreTest, AHeaderWithOrWithoutTheLinuxSideRestores) {
  // Converted at run time because a DOS stamp carries no time zone, so its host time depends on
  // where the test runs.
  const int64_t second = dos::dos_time_to_host(kDate, kTime);
  const std::string t1 = std::to_string(second + 1);
  // DOS stamps step by two seconds. A time 1.123456789 s after the stamp still belongs to it and
  // is used, while 7.5 s after it does not and is dropped, with the mode bits kept. A string of
  // another kind is ignored as a whole.
  const Kept cases[] = {
      {"four strings", "", 0666, 0777, 0},
      {"another kind", "LX9 m600 d700", 0666, 0777, 0},
      {"bits and time", "LX1 m600 d700 t" + t1 + ".123456789", 0600, 0700, 1123456789},
      {"bits only", "LX1 m751", 0751, 0777, 0},
      {"a time outside the stamp", "LX1 m640 t" + std::to_string(second + 7) + ".5", 0640, 0777, 0},
  };
  // A fixed umask makes the expected bits the same on any machine.
  const mode_t mask = ::umask(022);
  for (const Kept& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder has to be made anew in each round, since its mode is checked as well.
    fs::remove_all(t.c_root + "/NEW");
    put_label(0, catalog::fresh_label(1, 0, today()));
    put_file(0, "A:\\ARCHIVE.DAT", hand_member(c.fifth));
    catalog::FILEINDX rec;
    rec.disknbr = rec.ldisknbr = 1;
    rec.csize = rec.fsize = 4;
    catalog::set_text(rec.filename, "A.TXT");
    run.curvol = 0;
    // Starts without any directory state from the previous round, whose folder has just been
    // removed.
    dirs = housekeeping::DirState{};
    ASSERT_EQ(zoltr(rec), restore::kRestored) << ::testing::PrintToString(rep.lines);
    const std::string host = t.c_root + "/NEW/A.TXT";
    EXPECT_EQ(brim_test::read_file(host), "data");
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    // The mask 07777 drops the file type. Under umask 022 the default 0666 becomes 0644, while
    // 0600, 0751 and 0640 come through unchanged.
    EXPECT_EQ(st.st_mode & 07777, c.mode & ~0022u);
    // Whole seconds are subtracted before scaling, and the nanoseconds are added after it. One
    // second and 123456789 ns give the expected 1123456789.
    EXPECT_EQ(int64_t(st.st_mtim.tv_sec - second) * 1000000000 + st.st_mtim.tv_nsec, c.extra_ns);
    ASSERT_EQ(::stat((t.c_root + "/NEW").c_str(), &st), 0);
    // For the folder 0777 becomes 0755 and 0700 stays. The owner's bits are expected in either
    // case.
    EXPECT_EQ(st.st_mode & 07777, (c.folder_mode & ~0022u) | 0700);
  }
  ::umask(mask);
}

}  // namespace
