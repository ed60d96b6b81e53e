// Automatic selection: path arguments, the free-space target, the
// criteria, walk order, the records in DISK.FIL, oversized files.
#include "archive/select.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/group_index.h"
#include "dos/host_names.h"
#include "run_fixture.h"

namespace {

using runtest::RunTest;

// encode() lays a record out in 166 bytes: the path in bytes 0 to 99, date at 100, time at 102,
// size at 104, attribute at 108, and the description from 109. DISK.FIL is read by these offsets,
// so moving a field changes what a stored list means.
TEST(ProcessRecord, BytesAtTheirOffsets) {
  archive::PROCESS r;
  r.path = "C:\\WORK\\A.TXT";
  r.fdate = 0x1863;
  r.ftime = 0x7345;
  r.fsize = 0x01020304;
  r.fattr = 0x21;
  r.desc = "Notes";
  auto b = archive::encode(r);
  // Starting from 166 zero bytes makes the comparison cover the gaps too: whatever is not set
  // below, such as the rest of the path field and the last byte, must come out as zero.
  std::string want(166, '\0');
  want.replace(0, 13, "C:\\WORK\\A.TXT");
  // Numbers are stored low byte first, whatever the host's own order: the date 0x1863 becomes 63
  // 18 and the size 0x01020304 becomes 04 03 02 01.
  want[100] = 0x63, want[101] = 0x18, want[102] = 0x45, want[103] = 0x73;
  want[104] = 0x04, want[105] = 0x03, want[106] = 0x02, want[107] = 0x01;
  want[108] = 0x21;
  want.replace(109, 5, "Notes");
  EXPECT_EQ(std::string(b.begin(), b.end()), want);
  archive::PROCESS back = archive::decode_process(b.data());
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.desc, "Notes");
  EXPECT_EQ(back.fsize, 0x01020304);

  // Texts are cut to their fields, the terminators kept.
  r.path = std::string(150, 'P');
  // Both texts are now longer than their fields. Of the 150 path characters 99 fit before the
  // terminator at byte 99; of the 80 description characters 55 fit, at 109 to 163, before the one
  // at byte 164.
  r.desc = std::string(80, 'D');
  b = archive::encode(r);
  EXPECT_EQ(b[99], 0);
  EXPECT_EQ(b[98], 'P');
  EXPECT_EQ(b[109 + 55], 0);
  EXPECT_EQ(b[109 + 54], 'D');
  EXPECT_EQ(archive::decode_process(b.data()).desc.size(), 55u);
}

// The run's look-ahead reads DISK.FIL a block of records at a time: each
// record whole, none past the list's end or the file's last whole record.
TEST(ProcessRecord, LookAheadReadsRecordsInBlocks) {
  brim_test::TempDos t;
  std::string file;
  for (int i = 1; i <= 5; ++i) {
    archive::PROCESS r;
    r.path = "C:\\WORK\\F" + std::to_string(i) + ".TXT";
    r.fsize = i * 100;
    const auto b = archive::encode(r);
    file.append(b.begin(), b.end());
  }
  // The file now holds 5 * 166 + 100 = 930 bytes, so index 5 has a beginning but no complete
  // record.
  file += std::string(100, 'x');  // a record cut short
  t.put("C:\\DISK.FIL", file);
  catalog::Catalog cat;
  ASSERT_EQ(t.dos.open("C:\\DISK.FIL", dos::OpenMode::Read, cat.diskfil), 0);
  archive::ProcessList list;
  // diskscan makes peek_run read from the file instead of the vector. The count of 6 is one more
  // than the whole records present, so the file's end and the list's end are two separate limits
  // in the cases below.
  list.diskscan = true;
  list.records = 6;
  auto paths = [](const std::vector<archive::PROCESS>& recs) {
    std::string s;
    // substr(8) drops the eight characters of "C:\WORK\", which leaves the short file name.
    for (const auto& r : recs) s += r.path.substr(8) + "/" + std::to_string(r.fsize) + " ";
    return s;
  };
  struct Case {
    int32_t first;
    size_t count;
    const char* want;
  };
  // Indexes start at 0, so first = 1 means F2. Asking for 10 from index 3 yields the two whole
  // records left; index 5 is the cut record, 6 is past the list's count, and a negative index
  // yields nothing.
  const Case cases[] = {{1, 3, "F2.TXT/200 F3.TXT/300 F4.TXT/400 "},
                        {3, 10, "F4.TXT/400 F5.TXT/500 "},
                        {0, 1, "F1.TXT/100 "},
                        {5, 4, ""},
                        {6, 1, ""},
                        {-1, 2, ""}};
  // One vector serves all the cases. The cases that expect nothing follow ones that filled it, so
  // peek_run has to clear old contents even when it finds no record.
  std::vector<archive::PROCESS> recs;
  for (const Case& c : cases) {
    const size_t n = archive::peek_run(list, cat, t.dos, c.first, c.count, recs);
    EXPECT_EQ(paths(recs), c.want) << c.first << " " << c.count;
    EXPECT_EQ(n, recs.size());
  }
  (void)t.dos.close(cat.diskfil);
  // The memory form.
  archive::ProcessList pr;
  // Here diskscan keeps its default and the records sit in the vector. Five are asked for from
  // index 1 of three, so the answer is the last two.
  for (int i = 1; i <= 3; ++i) {
    pr.pr.push_back(std::make_unique<archive::PROCESS>());
    pr.pr.back()->path = "C:\\WORK\\M" + std::to_string(i) + ".TXT";
    pr.pr.back()->fsize = i;
  }
  EXPECT_EQ(archive::peek_run(pr, cat, t.dos, 1, 5, recs), 2u);
  EXPECT_EQ(paths(recs), "M2.TXT/2 M3.TXT/3 ");
}

// The suffixes are decimal, K for 1000 and M for 1000000, not powers of two. An unknown suffix is
// ignored, so "12x" is 12, and a text without leading digits gives 0, which the selection takes as
// no target.
TEST(FreespaceText, Values) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"2M", 2000000}, {"500K", 500000}, {"12x", 12}, {"", 0},
               {"abc", 0},      {"50K", 50000},   {"7", 7}};
  for (const auto& c : cases) EXPECT_EQ(archive::freespace_value(c.text), c.value) << c.text;
}

// Gives C: and D: different current directories while C: stays the current drive. Relative
// arguments can then be told apart: a bare name starts from C:\DATA, and "D:" followed by a name
// starts from D:\WORK.
class ResolveTest : public ::testing::Test {
 protected:
  brim_test::TempDos t{true};
  void SetUp() override {
    t.put("C:\\DATA\\SUB\\X.DOC", "x");
    t.put("C:\\DATA\\A.DOC", "a");
    t.put("D:\\WORK\\B.TXT", "b");
    ASSERT_EQ(t.dos.change_dir("C:\\DATA"), 0);
    ASSERT_EQ(t.dos.change_dir("D:\\WORK"), 0);
  }
};

// Host names in a path argument are spelt as the DOS names their entries
// show under, component by component; a name not on disk stays as it was.
TEST_F(ResolveTest, HostNamesBecomeTheirDosNames) {
  // SAME.DOC is put on disk before Same.doc, and both want the same DOS name. The upper-case file
  // holds it as it is, so the mixed-case one must show under an alias.
  t.put("C:\\DATA\\SAME.DOC", "upper");
  brim_test::write_file(t.c_root + "/My Documents/Annual Report.txt", "r");
  brim_test::write_file(t.c_root + "/DATA/Long Sub Dir/x.doc", "x");
  brim_test::write_file(t.c_root + "/DATA/Same.doc", "mixed");  // SAME.DOC is taken
  brim_test::write_file(t.c_root + "/DATA/acct.h", "a");
  // The expected names come from the naming functions themselves, so the test checks that the
  // resolver agrees with them without fixing how an alias looks.
  const std::string docs = "C:\\" + dos::first_dos_name("My Documents");
  const std::string sub = "C:\\DATA\\" + dos::first_dos_name("Long Sub Dir");
  const std::string same = dos::dos_alias("Same.doc", 0);
  // If the alias were equal to SAME.DOC, the two cases for these files would expect the same
  // pattern and could not show that the right file was chosen.
  ASSERT_NE(same, "SAME.DOC");
  const struct {
    std::string arg;
    int rc;
    std::string dir, pattern;
  } cases[] = {
      {"C:\\My Documents\\*.txt", 0, docs, "*.TXT"},
      {"C:\\My Documents", 0, docs, "*.*"},
      {"C:\\My Documents\\", 0, docs, "*.*"},
      {"C:\\My Documents\\Annual Report.txt", 0, docs, dos::first_dos_name("Annual Report.txt")},
      {"Long Sub Dir\\*.doc", 0, sub, "*.DOC"},  // relative to C:\DATA
      {"C:Long Sub Dir", 0, sub, "*.*"},
      {"C:\\DATA\\Same.doc", 0, "C:\\DATA", same},
      {"C:\\DATA\\SAME.DOC", 0, "C:\\DATA", "SAME.DOC"},
      {"C:\\DATA\\acct.h", 0, "C:\\DATA", "ACCT.H"},
      {"C:\\My Documents\\Gone Away.txt", -1, "", ""},  // nothing on disk: as before
      {"C:\\my documents\\*.txt", -1, "", ""},          // host names are exact
  };
  for (const auto& c : cases) {
    std::string dir, pattern;
    // After a failure the output strings are not looked at, so a caller may use the directory and
    // the pattern only when the result is 0.
    EXPECT_EQ(archive::resolve_path_spec(t.dos, c.arg, dir, pattern), c.rc) << c.arg;
    if (c.rc != 0) continue;
    EXPECT_EQ(dir, c.dir) << c.arg;
    EXPECT_EQ(pattern, c.pattern) << c.arg;
  }
}

// An argument that names a directory yields that directory with "*.*"; otherwise its last
// component becomes the pattern. Results are upper case, and the root alone keeps its backslash,
// as ".." from C:\DATA shows. ABCDEFGHI.DOCX fails because it fits no 8.3 name and no such file is
// on disk.
TEST_F(ResolveTest, PathArguments) {
  struct Case {
    const char* path_spec;
    int rc;
    const char* dir;
    const char* pattern;
  } cases[] = {
      {"C:\\DATA\\*.DOC", 0, "C:\\DATA", "*.DOC"},
      {"C:\\DATA", 0, "C:\\DATA", "*.*"},
      {"C:\\DATA\\", 0, "C:\\DATA", "*.*"},
      {"c:\\data\\sub\\*.doc", 0, "C:\\DATA\\SUB", "*.DOC"},
      {"C:\\DATA\\A.DOC", 0, "C:\\DATA", "A.DOC"},
      {"", 0, "C:\\DATA", "*.*"},
      {".", 0, "C:\\DATA", "*.*"},
      {"..", 0, "C:\\", "*.*"},
      {"*.DOC", 0, "C:\\DATA", "*.DOC"},
      {"SUB", 0, "C:\\DATA\\SUB", "*.*"},
      {"SUB\\*.DOC", 0, "C:\\DATA\\SUB", "*.DOC"},
      {"C:\\", 0, "C:\\", "*.*"},
      {"D:", 0, "D:\\WORK", "*.*"},
      {"D:*.TXT", 0, "D:\\WORK", "*.TXT"},
      {"D:\\WORK\\*.TXT", 0, "D:\\WORK", "*.TXT"},
      {"C:\\NOWHERE\\*.DOC", -1, "", ""},
      {"C:\\DATA\\ABCDEFGHI.DOCX", -1, "", ""},
      {"Q:\\*.*", -1, "", ""},
  };
  for (const auto& c : cases) {
    // Neither placeholder is a valid result, so a successful call that left one of the outputs
    // unwritten would fail the comparison.
    std::string dir = "unset", pattern = "unset";
    EXPECT_EQ(archive::resolve_path_spec(t.dos, c.path_spec, dir, pattern), c.rc) << c.path_spec;
    if (c.rc == 0) {
      EXPECT_EQ(dir, c.dir) << c.path_spec;
      EXPECT_EQ(pattern, c.pattern) << c.path_spec;
    }
    // The current drive and directories are as before.
    std::string cwd;
    EXPECT_EQ(t.dos.current_drive(), 'C') << c.path_spec;
    EXPECT_EQ(0, t.dos.current_dir('C', cwd));
    // current_dir gives the path without drive letter and leading backslash, hence "DATA" and not
    // "C:\DATA". D: is checked as well, because an argument for the other drive could disturb that
    // drive's directory without changing C:.
    EXPECT_EQ(cwd, "DATA") << c.path_spec;
    EXPECT_EQ(0, t.dos.current_dir('D', cwd));
    EXPECT_EQ(cwd, "WORK") << c.path_spec;
  }
}

// Runs the selection as the desk does and then looks at the list it leaves. Criteria set on the
// desk stay in force for later scans in the same test, so each step changes just what it needs.
class SelectTest : public RunTest {
 protected:
  int select(const std::string& dir, const std::string& pattern = "*.*") {
    return desk->select.select_auto(dir, pattern);
  }
  // Records are read back through archive::fetch, the list's own access path, so for a list on
  // disk the comparison also covers how the scan wrote them.
  std::vector<archive::PROCESS> selected() {
    std::vector<archive::PROCESS> out;
    for (int32_t i = 0; i < desk->list.count(); ++i) {
      archive::PROCESS r;
      archive::fetch(desk->list, program->catalog, svc, i, r);
      out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : selected()) out.push_back(r.path);
    return out;
  }
};

// A directory's own files come first, then its subdirectories, each followed to the bottom before
// the next: A, then A\B, then AB. The pattern filters files and not directories, so A is entered
// for "*.TXT" although its name does not match.
TEST_F(SelectTest, WalkOrderTreeAndRecordsInTheWorkFile) {
  t.put("C:\\W\\B.TXT", "bb");
  t.put("C:\\W\\A\\X.TXT", "x");
  t.put("C:\\W\\A\\B\\Y.TXT", "yyy");
  t.put("C:\\W\\AB\\Z.DOC", "z");
  desk->criteria.tree = 'N';
  EXPECT_EQ(select("C:\\W"), 0);
  EXPECT_EQ(paths(), std::vector<std::string>{"C:\\W\\B.TXT"});

  desk->criteria.tree = 'Y';
  EXPECT_EQ(select("C:\\W", "*.TXT"), 0);
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"C:\\W\\B.TXT", "C:\\W\\A\\X.TXT", "C:\\W\\A\\B\\Y.TXT"}));
  EXPECT_TRUE(desk->list.diskscan);
  // The three files hold 2 + 1 + 3 bytes. The one record of the first scan is no longer counted,
  // so a new scan starts the totals afresh.
  EXPECT_EQ(desk->list.total_bytes, 6);
  // DISK.FIL holds the records back to back, 166 bytes each.
  uint32_t end = 0;
  EXPECT_EQ(0, t.dos.seek(program->catalog.diskfil, 0, dos::Whence::End, end));
  // That is 498 bytes. Had the second scan appended to the first one's record, the end would be at
  // 664.
  EXPECT_EQ(end, 3u * 166u);
  auto third = selected()[2];
  EXPECT_EQ(third.fsize, 3);
  EXPECT_EQ(third.fattr & dos::attr::kArchive, dos::attr::kArchive);
}

// The date limit is inclusive: with 15 March as the limit, files of the 14th and 15th are taken
// and that of the 16th is left. Hidden files qualify like others, and a directory matching the
// pattern is not listed as a file. The list comes in name order, although the files were created
// in another.
TEST_F(SelectTest, CriteriaDateBackupHiddenAndDirectories) {
  t.put("C:\\S\\OLD.TXT", "o");
  t.put("C:\\S\\NEW.TXT", "n");
  t.put("C:\\S\\SAME.TXT", "s");
  t.put("C:\\S\\HID.TXT", "h");
  t.put("C:\\S\\DIR.TXT\\IN.TXT", "i");  // a directory whose name matches
  auto stamp = [&](const char* p, uint16_t date) {
    int h = -1;
    ASSERT_EQ(t.dos.open(p, dos::OpenMode::ReadWrite, h), 0);
    EXPECT_EQ(0, t.dos.set_file_time(h, date, 0));
    EXPECT_EQ(0, t.dos.close(h));
  };
  const uint16_t limit = dates::pack_date(1992, 3, 15);
  stamp("C:\\S\\OLD.TXT", dates::pack_date(1992, 3, 14));
  stamp("C:\\S\\SAME.TXT", limit);
  stamp("C:\\S\\NEW.TXT", dates::pack_date(1992, 3, 16));
  stamp("C:\\S\\HID.TXT", dates::pack_date(1990, 1, 1));
  // The value given replaces the whole attribute, so the archive bit has to be repeated beside the
  // hidden one. Without it HID.TXT would drop out of the backup-only scan further down.
  EXPECT_EQ(0, t.dos.set_attrib("C:\\S\\HID.TXT", dos::attr::kHidden | dos::attr::kArchive));
  desk->criteria.date_limit = limit;
  EXPECT_EQ(select("C:\\S"), 0);
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"C:\\S\\HID.TXT", "C:\\S\\OLD.TXT", "C:\\S\\SAME.TXT"}));

  // A limit of 0 switches the date test off, which lets NEW.TXT back in. The backup-only scan then
  // goes by the archive bit alone, and clearing it on OLD.TXT and SAME.TXT removes just those two.
  desk->criteria.date_limit = 0;
  desk->criteria.backup_only = 'Y';
  EXPECT_EQ(0, t.dos.set_attrib("C:\\S\\OLD.TXT", 0));
  EXPECT_EQ(0, t.dos.set_attrib("C:\\S\\SAME.TXT", 0));
  EXPECT_EQ(select("C:\\S"), 0);
  EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\S\\HID.TXT", "C:\\S\\NEW.TXT"}));
}

TEST_F(SelectTest, FreeSpaceTargetStopsOnceExceeded) {
  // D: with 4096-byte clusters; the free figure is what the files leave.
  auto& d = t.mount_memory('D');
  d.set_geometry(8, 512, 1000);  // 4096-byte clusters
  auto put = [&](const char* p, size_t n) {
    int h = -1;
    ASSERT_EQ(t.dos.create(p, 0, h), 0);
    std::string data(n, 'x');
    uint32_t w = 0;
    EXPECT_EQ(0, t.dos.write(h, data.data(), uint32_t(n), w));
    EXPECT_EQ(0, t.dos.close(h));
  };
  EXPECT_EQ(0, t.dos.make_dir("D:\\F"));
  put("D:\\F\\A.DAT", 100000);
  put("D:\\F\\B.DAT", 150000);
  put("D:\\F\\C.DAT", 10);
  dos::DiskFree df;
  EXPECT_EQ(0, t.dos.free_space('D', df));
  // Measured after the three files are written, since the targets below are offsets from this
  // figure; taken earlier it would be too high by the clusters they hold.
  const int64_t free = df.free_bytes();  // what is left by the three files
  // Target just above free + 102400: the first file does not reach it,
  // the second (151552 more) exceeds it; C.DAT is never looked at.
  desk->criteria.freespace = free + 102400 + 1000;
  // The result 1 tells that the scan stopped on reaching its target, while 0 means it ran through
  // all the files.
  EXPECT_EQ(select("D:\\F"), 1);
  EXPECT_EQ(paths(), (std::vector<std::string>{"D:\\F\\A.DAT", "D:\\F\\B.DAT"}));
  // Space is counted in whole clusters, not file sizes: 100000 bytes take 25 clusters, 102400
  // bytes, and 150000 take 37, 151552 bytes. C.DAT would have added another 4096.
  EXPECT_EQ(desk->select.scan.to_free, 102400 + 151552);

  // Free bytes equal to the target still scan; one byte more and nothing is necessary.
  desk->criteria.freespace = free;
  EXPECT_EQ(select("D:\\F"), 1);
  EXPECT_FALSE(reported("No archiving necessary"));
  // Now more is free than asked for, so the scan is refused with -5 before it starts. The
  // comparison is strict: equality, tried above, still selects files.
  desk->criteria.freespace = free - 1;
  EXPECT_EQ(select("D:\\F"), -5);
  EXPECT_TRUE(reported("No archiving necessary.  Specified freespace already available"));
  // Target 0 selects every qualifying file.
  desk->criteria.freespace = 0;
  EXPECT_EQ(select("D:\\F"), 0);
  EXPECT_EQ(paths().size(), 3u);
}

// A size of 2 GiB, 2147483648, is one more than a signed 32-bit number can hold. Such a file is
// left out with a message, and the scan goes on to the files after it.
TEST_F(SelectTest, FileOf2GiBIsSkippedWithAMessageOncePerFile) {
  t.put("C:\\BIG\\SMALL.TXT", "s");
  t.put("C:\\BIG\\HUGE.DAT", "");
  std::error_code ec;
  // Extending an empty file gives it the size without writing the data, so the test needs no 2 GiB
  // of disk where the host supports sparse files. Elsewhere it is skipped, not failed.
  std::filesystem::resize_file(t.host("C:\\BIG\\HUGE.DAT"), uint64_t(1) << 31, ec);
  if (ec) GTEST_SKIP() << "no sparse 2 GiB file here: " << ec.message();
  EXPECT_EQ(select("C:\\BIG"), 0);
  EXPECT_EQ(paths(), std::vector<std::string>{"C:\\BIG\\SMALL.TXT"});
  int messages = 0;
  for (const auto& l : frame->lines) messages += l == "C:\\BIG\\HUGE.DAT is too large to archive";
  EXPECT_EQ(messages, 1);
  // Just the one byte of SMALL.TXT counts; the skipped file adds nothing to the total.
  EXPECT_EQ(desk->list.total_bytes, 1);
}

TEST_F(SelectTest, EscDuringTheScanAsksAndNoGoesOn) {
  t.put("C:\\Q\\A.TXT", "a");
  t.put("C:\\Q\\B.TXT", "b");
  // F1 on the question shows its own panel; the scan's topic comes back.
  uint16_t scanning_with = 0, asked_with = 0;
  // The callbacks note the help topic at the moment each key is taken, because the question's
  // topic is gone again by the time select() returns.
  keys->steps.push_back({ui::key::Esc, [&] { scanning_with = program->help_topic; }, true});
  key('N', [&] { asked_with = program->help_topic; });  // "Are you sure you want to quit?" No
  EXPECT_EQ(select("C:\\Q"), 0);
  EXPECT_EQ(paths().size(), 2u);
  EXPECT_TRUE(shown("Confirm:  Are you sure you want to quit?"));
  EXPECT_EQ(asked_with, base::topic::QuitQuestion);
  EXPECT_NE(scanning_with, base::topic::QuitQuestion);
  EXPECT_EQ(program->help_topic, scanning_with);
  // The same interruption answered with Y ends the scan, and -1 tells the caller that the user
  // quit.
  keys->steps.push_back({ui::key::Esc, nullptr, true});
  key('Y');
  EXPECT_EQ(select("C:\\Q"), -1);
}

// A group chosen before (for a list, say) is cleared by the scan: with no
// group prompt after it ("Perform a group archive?" N) the run catalogues
// its files without a group and leaves the group's counts alone.
TEST_F(SelectTest, AGroupChosenEarlierDoesNotCarryIntoTheRun) {
  catalog::GRPINDX g;
  const char name[] = "LETTERS";
  // The range covers the whole array with its terminating zero, so eight bytes are copied for the
  // seven letters.
  std::copy(std::begin(name), std::end(name), g.grpname.begin());
  int32_t key_no = 0;
  ASSERT_EQ(catalog::IOMG(program->catalog, svc, catalog::RecordOp::Append, key_no, g), 0);
  program->chosen_group = shell::ChosenGroup{2, g.groupid};
  // The append gives the group its number. It must not be 0, or the later checks for "no group"
  // would pass even if the choice had been carried over.
  ASSERT_NE(g.groupid, 0);

  t.put("C:\\G\\A.TXT", "aaaa");
  EXPECT_EQ(select("C:\\G"), 0);
  EXPECT_EQ(program->chosen_group.entry, 0);
  EXPECT_EQ(program->chosen_group.groupid, 0);
  // Keys are taken in the order they are queued: the diskette goes into the drive as the first
  // Enter is delivered, so the mount finds it there.
  key(ui::key::Enter, [this] { a->insert(0); });  // the mount prompt
  key(ui::key::Enter);                            // the closing box
  EXPECT_EQ(desk->archive_run(), 0);
  auto recs = records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].groupid, 0);
  catalog::GRPINDX after;
  int32_t k = 0;
  ASSERT_EQ(catalog::IOMG(program->catalog, svc, catalog::RecordOp::ReadFirst, k, after), 0);
  // Had the earlier choice survived, the run would have added A.TXT to the group, giving one file
  // and four bytes.
  EXPECT_EQ(after.nfiles, 0);
  EXPECT_EQ(after.nbytes, 0);
}

}  // namespace
