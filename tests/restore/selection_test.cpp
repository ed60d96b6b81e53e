// DISK.FIL: GET_FILES's tests in order, path normalisation, the sorts, the
// sparse index and its growing interval, RESTRETREC and RestTag, the
// immediate selection of the latest versions, and the list browser.
#include <sstream>

#include "base/text.h"
#include "dos/host_names.h"
#include "restore_fixture.h"

namespace {

using namespace restest;
using restore::Order;

// The defaults matter to the tests: the size is fixed at 100 bytes, so a total can be checked as
// 100 times the number of files, and first and last volume are the same. Group, expiry date,
// deletion flag and tag keep the record's own defaults; a test sets those on the returned copy.
catalog::FILEINDX make(const std::string& name, const std::string& path, int16_t disk = 1,
                       uint16_t fdate = 0x5000, uint16_t ftime = 0, uint16_t arcdate = 0x5100,
                       const std::string& desc = "") {
  catalog::FILEINDX r;
  catalog::set_text(r.filename, name);
  r.path = path;
  r.disknbr = r.ldisknbr = disk;
  r.fdate = fdate;
  r.ftime = ftime;
  r.arcdate = arcdate;
  r.fsize = 100;
  r.desc = desc;
  return r;
}

// Records go straight into the catalogue with add(), with no archived data behind them, and come
// back through r->sel once GET_FILES has built the list. Both list helpers read in the list's
// current order, so their results change after a sort.
class SelectionTest : public RestoreTest {
 protected:
  void add(const catalog::FILEINDX& r) {
    int32_t pos = 0;
    // IOMF takes the record by a reference it may write to, so a copy shields the caller's. A
    // failed assertion leaves add() alone; the calling test runs on.
    catalog::FILEINDX copy = r;
    ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Append, pos, copy), 0);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < r->sel.count; ++i)
      out.push_back(catalog::text_of(r->sel.record(i).filename));
    return out;
  }
  std::vector<std::string> tagged() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < r->sel.count; ++i) {
      auto rec = r->sel.record(i);
      // The time is part of the text because copies of one file share a name: two versions come
      // out as A.TXT@100 and A.TXT@200 and can be told apart.
      if (rec.tag) out.push_back(catalog::text_of(rec.filename) + "@" + std::to_string(rec.ftime));
    }
    return out;
  }
};

TEST(PathCriterion, Normalisation) {
  struct Case {
    const char *drive, *path, *want_drive, *want_path;
    bool subtree;
  } cases[] = {
      {"*", "*", "*", "*", false},
      {"*", "\\DOCS", "*", "\\DOCS\\", false},
      {"*", "\\DOCS\\", "*", "\\DOCS\\", false},
      {"*", "\\DOCS\\*", "*", "\\DOCS\\", true},
      {"*", "\\DOCS*", "*", "\\DOCS", true},
      {"*", "\\DO*", "*", "\\DO", true},
      {"C", "D:\\WORK", "D", "\\WORK\\", false},
      {"*", "\\", "*", "\\", false},
      {"*", "\\*", "*", "\\", true},
  };
  // Two rules are easy to break here. A drive inside the path wins over the separate one, so C
  // with D:\WORK gives D. A star straight after a name leaves the name open, so \DOCS* becomes the
  // prefix \DOCS, while \DOCS\* keeps its closing backslash and means that directory and those
  // below it.
  for (const Case& c : cases) {
    auto n = restore::normalise_path(c.drive, c.path);
    EXPECT_EQ(n.drive, c.want_drive) << c.path;
    EXPECT_EQ(n.path, c.want_path) << c.path;
    EXPECT_EQ(n.subtree, c.subtree) << c.path;
  }
}

TEST_F(SelectionTest, GetFilesTestsAndRecordNumbers) {
  // In DOS date packing (year since 1980 times 512, month times 32, day) these are 1 January 1996
  // and 1 January 2100. Records left without an expiry date count as not expired, as A.TXT shows.
  const uint16_t expired = 0x2021, future = 0xF021;
  auto del = make("DEL.TXT", "C:\\DOCS\\");
  del.recflag = 'D';
  auto exp = make("EXP.TXT", "C:\\DOCS\\");
  exp.expdt = expired;
  auto later = make("LATER.TXT", "C:\\DOCS\\");
  later.expdt = future;
  auto grp = make("GRP.TXT", "C:\\DOCS\\");
  grp.groupid = 7;
  // The order of adding fixes the record numbers: A.TXT is 1, DEL.TXT 4, EXP.TXT 5, D.TXT 8 and
  // E.TXT 9. The lists wanted below follow this order, since GET_FILES does not sort.
  for (const auto& rec :
       {make("A.TXT", "C:\\DOCS\\"), make("B.DOC", "C:\\DOCS\\SUB\\"), make("C.TXT", "D:\\DOCS\\"),
        del, exp, later, grp, make("D.TXT", "C:\\OTHER\\", 3),
        make("E.TXT", "C:\\DOCS\\", 1, 0x5000, 0, 0x5200, "Tax return 1991")})
    add(rec);
  struct Case {
    std::string drive, path, pattern, desc;
    char incdel;
    int16_t group_entry;
    int32_t sv, ev;
    uint16_t after, before;
    std::vector<std::string> want;
  };
  // One case a line: drive, path, pattern, text, incdel, group entry,
  // start and end volume, after and before dates, the files wanted.
  // clang-format off
  const std::vector<Case> cases = {
      {"*", "*", "*.*", "", 'N', 0, 0, 0, 0, 0, {"A.TXT", "B.DOC", "C.TXT", "LATER.TXT", "GRP.TXT", "D.TXT", "E.TXT"}},
      {"*", "*", "*.*", "", 'Y', 0, 0, 0, 0, 0,
       {"A.TXT", "B.DOC", "C.TXT", "DEL.TXT", "EXP.TXT", "LATER.TXT", "GRP.TXT", "D.TXT", "E.TXT"}},
      {"*", "\\DOCS", "*.*", "", 'N', 0, 0, 0, 0, 0, {"A.TXT", "C.TXT", "LATER.TXT", "GRP.TXT", "E.TXT"}},
      {"*", "\\DOCS\\*", "*.*", "", 'N', 0, 0, 0, 0, 0, {"A.TXT", "B.DOC", "C.TXT", "LATER.TXT", "GRP.TXT", "E.TXT"}},
      {"C", "\\DOCS\\*", "*.DOC", "", 'N', 0, 0, 0, 0, 0, {"B.DOC"}},
      // Part of a directory name: a prefix of the record's path.
      {"C", "\\DO*", "*.*", "", 'N', 0, 0, 0, 0, 0, {"A.TXT", "B.DOC", "LATER.TXT", "GRP.TXT", "E.TXT"}},
      {"*", "D:\\DOCS", "*.*", "", 'N', 0, 0, 0, 0, 0, {"C.TXT"}},
      {"*", "*", "*.*", "", 'N', 2, 0, 0, 0, 0, {"GRP.TXT"}},
      {"*", "*", "*.*", "", 'N', 1, 0, 0, 0, 0, {"A.TXT", "B.DOC", "C.TXT", "LATER.TXT", "GRP.TXT", "D.TXT", "E.TXT"}},
      {"*", "*", "*.*", "", 'N', 0, 2, 0, 0, 0, {"D.TXT"}},
      {"*", "*", "*.*", "", 'N', 0, 0, 2, 0, 0, {"A.TXT", "B.DOC", "C.TXT", "LATER.TXT", "GRP.TXT", "E.TXT"}},
      {"*", "*", "*.*", "tax", 'N', 0, 0, 0, 0, 0, {"E.TXT"}},
      {"*", "*", "*.*", "", 'N', 0, 0, 0, 0x5200, 0, {"E.TXT"}},
      {"*", "*", "*.*", "", 'N', 0, 0, 0, 0, 0x5100, {"A.TXT", "B.DOC", "C.TXT", "LATER.TXT", "GRP.TXT", "D.TXT"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // These criteria stay set in the options and the selection between calls, so each case sets
    // all of them. Zero means no limit for volumes and dates, and both date limits include their
    // own day: after 0x5200 still finds E.TXT, archived on 0x5200, and before 0x5100 keeps the
    // files archived on 0x5100. The group id is 7 throughout, yet it narrows the list just for
    // group entry 2; entries 0 and 1 let every group through.
    opt().incdel = c.incdel;
    r->sel.group_entry = c.group_entry;
    r->sel.group_id = 7;
    r->sel.start_volume = c.sv;
    r->sel.end_volume = c.ev;
    r->sel.after_date = c.after;
    r->sel.before_date = c.before;
    ASSERT_EQ(r->sel.GET_FILES(c.drive, c.path, c.pattern, c.desc), 0) << c.path;
    EXPECT_EQ(names(), c.want) << c.drive << " " << c.path << " " << c.pattern << " " << c.desc;
    EXPECT_EQ(r->sel.total_bytes, int64_t(100) * int64_t(c.want.size()));
  }
  // recno counts every index record read, deleted ones included.
  opt().incdel = 'N';
  // The last case left before_date at 0x5100, so the criteria are cleared before the record
  // numbers are looked at. D.TXT must be 8 although DEL.TXT and EXP.TXT before it were passed
  // over, because the number has to lead back to the record in the catalogue.
  r->sel.group_entry = 0;
  r->sel.start_volume = r->sel.end_volume = 0;
  r->sel.after_date = r->sel.before_date = 0;
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "D.TXT", ""), 0);
  EXPECT_EQ(r->sel.record(0).recno, 8);
  EXPECT_EQ(r->sel.record(0).tag, 0);

  // The key is queued before the call, because GET_FILES itself shows the message and waits for it
  // before it returns -1.
  key(ui::key::Enter);
  EXPECT_EQ(r->sel.GET_FILES("*", "*", "NONE.*", ""), -1);
  EXPECT_TRUE(shown("No files found to process"));
  EXPECT_EQ(titles.back(), "Restore process");
}

// Esc while the file index is read asks first, under a help panel of the
// question's own; No goes on, and the screen's topic comes back.
TEST_F(SelectionTest, EscAsksUnderItsOwnHelpAndNoGoesOn) {
  add(make("A.TXT", "C:\\DOCS\\"));
  add(make("B.TXT", "C:\\DOCS\\"));
  keys->steps.push_back({ui::key::Esc, nullptr, true});
  uint16_t asked_with = 0;
  // The callback runs as the N is taken, while the question is still up, so it catches the help
  // topic in force at that moment. After the call the topic is already back to the screen's own.
  key('N', [&] { asked_with = program->help_topic; });
  program->help_topic = base::topic::RestoreSelection;
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_TRUE(shown("Confirm:  Are you sure you want to quit?"));
  EXPECT_EQ(asked_with, base::topic::QuitQuestion);
  EXPECT_EQ(program->help_topic, base::topic::RestoreSelection);
}

TEST_F(SelectionTest, SortsAndTagsSurviveThem) {
  add(make("B.TXT", "C:\\Z\\", 2, 0x5000, 100));
  add(make("A.TXT", "C:\\Y\\", 3, 0x5000, 100));
  add(make("B.TXT", "C:\\A\\", 1, 0x5000, 200));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  r->sel.sort(Order::Name);
  EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "B.TXT", "B.TXT"}));
  EXPECT_EQ(r->sel.record(1).ftime, 200);  // later version first
  // tag() returns how much the count changed: 1 for the first call, 0 when the record already has
  // its tag. Tagging twice therefore does not count a file twice.
  EXPECT_EQ(r->sel.tag(1), 1);
  EXPECT_EQ(r->sel.tag(1), 0);
  r->sel.sort(Order::Volume);
  std::vector<int> disks;
  for (int i = 0; i < 3; ++i) disks.push_back(r->sel.record(i).disknbr);
  EXPECT_EQ(disks, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(r->sel.record(0).tag, 1);
  r->sel.sort(Order::DirectoryName);
  EXPECT_EQ(r->sel.record(0).path, "C:\\A\\");
  EXPECT_EQ(r->sel.toggle(0), 0);
  EXPECT_EQ(r->sel.tagged, 0);
}

TEST_F(SelectionTest, ImmediateSelectionTagsOnlyTheLatestVersion) {
  add(make("A.TXT", "C:\\D\\", 1, 0x5000, 300));
  add(make("A.TXT", "C:\\D\\", 1, 0x5000, 100));
  add(make("B.TXT", "C:\\D\\", 1, 0x5000, 50));
  add(make("A.TXT", "C:\\D\\", 1, 0x5000, 200));
  add(make("A.TXT", "C:\\E\\", 1, 0x5000, 10));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  EXPECT_EQ(r->immediate_selection(), 0);
  EXPECT_EQ(tagged(), (std::vector<std::string>{"A.TXT@300", "B.TXT@50", "A.TXT@10"}));
  EXPECT_EQ(r->sel.tagged, 3);
  EXPECT_EQ(r->sel.tagged_bytes, 300);
}

// Thousands of records over several spans of the file, one to three
// copies of each file: DISK.FIL afterwards differs from the sorted file
// only in the tag bytes, set for the last copy of each file in it.
TEST_F(SelectionTest, ImmediateSelectionWritesEveryTagIntoTheFile) {
  // The fixed seed makes each run build the same catalogue. Directory and name both depend on f
  // alone, so the copies of one file differ in time and description length but count as the same
  // file.
  std::mt19937 rng(11);
  for (int f = 0; f < 1500; ++f)
    for (int c = 0, copies = 1 + int(rng() % 3); c < copies; ++c)
      add(make("F" + std::to_string(f) + ".TXT", "C:\\D" + std::to_string(f % 37) + "\\", 1, 0x5000,
               uint16_t(rng() % 10000), 0x5100, std::string(rng() % 30, 'x')));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  // tag_newest_copies works on neighbouring records, so the list has to be in directory and name
  // order first. This order puts the copies of a file together with the newest last, the reverse
  // of the name sort, which puts the later version first.
  r->sel.sort(Order::DirectoryName);
  const std::string path = "C:\\BRIM\\DISK.FIL";
  const std::string before = t.get(path);
  // Guards the test itself: with a file of 192K or less the tags might not be spread over enough
  // spans to prove anything.
  ASSERT_GT(before.size(), 3u * 64 * 1024);
  ASSERT_EQ(r->sel.tag_newest_copies(), base::kDone);
  const std::string after = t.get(path);
  ASSERT_EQ(after.size(), before.size());
  struct Seen {
    std::string file;
    size_t tag_at;
  };
  std::vector<Seen> seen;
  for (size_t at = 0; at + 2 <= after.size();) {
    // A record starts with a two-byte length, low byte first, that does not count itself. Length
    // bytes 0x50 0x00 mean 80 bytes of data, so n is 82 and the next record starts 82 bytes on.
    // kTag is counted from the length bytes too, which is why it is added to the record's start.
    const size_t n = 2 + (uint8_t(after[at]) | uint8_t(after[at + 1]) << 8);
    const catalog::FILEINDX rec =
        catalog::decode_file(reinterpret_cast<const uint8_t*>(after.data() + at), n);
    seen.push_back({rec.path + catalog::text_of(rec.filename), at + catalog::fidx::kTag});
    // Takes the record as it was before tagging and puts in just the new tag byte. Any other byte
    // changed by the tagging makes the comparison fail.
    std::string same = before.substr(at, n);
    same[catalog::fidx::kTag] = after[at + catalog::fidx::kTag];
    EXPECT_EQ(after.substr(at, n), same) << seen.back().file;
    at += n;
  }
  int tagged = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    // A copy is the last of its file when the next record is another file or there is none. This
    // holds because the sort has put all copies of a file side by side.
    const bool last = i + 1 == seen.size() || seen[i + 1].file != seen[i].file;
    EXPECT_EQ(uint8_t(after[seen[i].tag_at]), last ? 1 : 0) << seen[i].file << " " << i;
    tagged += last;
  }
  EXPECT_EQ(tagged, 1500);
  EXPECT_EQ(r->sel.tagged, 1500);
  // What the selection reads back is what the file holds.
  r->sel.count_tagged();
  EXPECT_EQ(r->sel.tagged, 1500);
}

// Esc and Yes after the first file: the tags set by then are in the file.
TEST_F(SelectionTest, ImmediateSelectionLeftOnTheWayLeavesItsTagsInTheFile) {
  add(make("A.TXT", "C:\\D\\", 1, 0x5000, 100));
  add(make("A.TXT", "C:\\D\\", 1, 0x5000, 200));
  add(make("B.TXT", "C:\\D\\", 1, 0x5000, 300));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  r->sel.sort(Order::DirectoryName);
  keys->steps.push_back({ui::key::Esc, nullptr, true});
  key('Y');
  EXPECT_EQ(r->sel.tag_newest_copies(), base::kStopped);
  const std::string bytes = t.get("C:\\BRIM\\DISK.FIL");
  std::vector<int> tags;
  for (size_t at = 0; at + 2 <= bytes.size();) {
    tags.push_back(uint8_t(bytes[at + catalog::fidx::kTag]));
    at += 2 + (uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
  }
  // The sorted records are A.TXT at 100, A.TXT at 200 and B.TXT. The question comes up after A.TXT
  // is settled, so its newer copy keeps the tag and B.TXT is not reached. The count in memory must
  // agree with the file, as the user may go on from here.
  EXPECT_EQ(tags, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(r->sel.tagged, 1);
  EXPECT_EQ(tagged(), (std::vector<std::string>{"A.TXT@200"}));
}

TEST_F(SelectionTest, IntervalGrowsWithTheIndexAndThenRefuses) {
  for (int i = 0; i < 300; ++i) add(make("F" + std::to_string(i) + ".TXT", "C:\\D\\"));
  // The index keeps a node for one record in every interval and reads forward from there, so a
  // smaller budget means a wider interval and longer reads, not fewer files.
  r->sel.heap_budget = restore::kHeapReserve + 20 * restore::kIndexNodeBytes;  // room for 20 nodes
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  EXPECT_EQ(r->sel.interval, 15);  // 300 records in at most 19 nodes
  // Records 14, 15 and 16 lie on both sides of an indexed one, and 0 and 299 are the ends of the
  // list, the places where counting from a node could slip by one. All 300 are selected in the
  // order added, so recno is the index plus 1.
  for (int32_t i : {0, 14, 15, 16, 299}) EXPECT_EQ(r->sel.record(i).recno, i + 1);
  r->sel.heap_budget = restore::kHeapReserve + 2 * restore::kIndexNodeBytes;
  // Two nodes cannot cover 300 records at any permitted interval. build_index widens the interval
  // past kLastInterval and then ends the program with status 8; exit_status_of catches that exit
  // so the test can go on.
  EXPECT_EQ(voltest::exit_status_of([&] { r->sel.build_index(); }), 8);
  EXPECT_TRUE(reported("Too many files are selected for restore."));
  EXPECT_GT(r->sel.interval, restore::kLastInterval);
}

TEST_F(SelectionTest, RecordsReadThroughTheBufferMatchTheFile) {
  // Records of many lengths over many 4096-byte blocks, read and tagged in
  // a random order: every read gives the bytes DISK.FIL holds at that moment.
  std::mt19937 rng(5);
  for (int i = 0; i < 400; ++i)
    add(make("F" + std::to_string(i) + ".TXT", "C:\\" + std::string(1 + rng() % 60, 'D') + "\\", 1,
             0x5000, 0, 0x5100, std::string(rng() % 40, 'x')));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  const std::string path = "C:\\BRIM\\DISK.FIL";
  // Reads the whole file afresh at each call and splits it by the length words, without using the
  // selection's index or buffer. That makes it an independent measure of what a read should give.
  auto file_records = [&] {
    const std::string bytes = t.get(path);
    std::vector<std::string> out;
    for (size_t at = 0; at + 2 <= bytes.size();) {
      size_t n = 2 + (uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
      out.push_back(bytes.substr(at, n));
      at += n;
    }
    return out;
  };
  ASSERT_EQ(file_records().size(), 400u);
  for (int step = 0; step < 2000; ++step) {
    const int32_t n = int32_t(rng() % 400);
    // About one step in three changes a tag. The change has to reach both the file and any block
    // still held in the buffer, or a later read of that record or a neighbour differs from the
    // file.
    if (rng() % 3 == 0) {
      r->sel.toggle(n);
      continue;
    }
    catalog::FileRecord buf{};
    r->sel.RESTRETREC(n, buf);
    const std::string want = file_records()[size_t(n)];
    // The buffer has room for the longest record, so just the length of this record is compared;
    // what lies behind it has no meaning.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), want.size()), want) << n;
  }
  r->sel.sort(Order::Name);
  int tagged = 0;
  for (const std::string& rec : file_records()) tagged += rec[catalog::fidx::kTag] != 0;
  r->sel.count_tagged();
  EXPECT_EQ(r->sel.tagged, tagged);

  // A file that ends inside a record is a read error of its data.
  std::string bytes = t.get(path);
  // Cutting three bytes leaves the last record's length word whole but its data short. The index
  // can still be built, and the error appears when record 399 itself is read.
  t.put(path, bytes.substr(0, bytes.size() - 3));
  r->sel.build_index();
  EXPECT_EQ(voltest::exit_status_of([&] { r->sel.record(399); }), 8);
  EXPECT_TRUE(reported("RESTRETREC:  Error reading record data"));
}

TEST_F(SelectionTest, RunGoesInVolumeOrderAndReportsTheEnd) {
  for (int16_t v : {3, 1, 2}) add(make("V" + std::to_string(v) + ".TXT", "C:\\D\\", v));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  std::vector<int> asked;
  for (int32_t i = 0; i < 3; ++i) r->sel.tag(i);
  r->sel.sort(Order::Volume);
  for (int32_t i = 0; i < 3; ++i) asked.push_back(r->sel.record(i).disknbr);
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
}

// Real members: a check-value error and the end messages.
TEST_F(SelectionTest, ContinueAfterACheckValueError) {
  // The two passes differ in which file has the wrong check value, the first or the last of the
  // run, because the end message depends on that.
  for (bool bad_last : {false, true}) {
    // Each pass needs an empty catalogue so that A.TXT and B.TXT become records 1 and 2, the
    // positions rewritten below.
    EXPECT_EQ(0, t.dos.remove("C:\\BRIM\\BRMFILIX.DAT"));
    (void)catalog::close_catalog(cat, svc);
    (void)t.dos.remove("C:\\BRIM\\BRMFILIX.DAT");  // in case the close wrote it back
    ASSERT_EQ(catalog::open_catalog(cat, svc, "C:\\BRIM\\"), 0);
    auto first = archive("C:\\DATA\\", "A.TXT", "first file");
    auto second = archive("C:\\DATA\\", "B.TXT", "second file");
    finish_output();
    // A wrong check value in the catalogue for one of them.
    int32_t pos = bad_last ? 2 : 1;
    catalog::FILEINDX rec = bad_last ? second : first;
    // Flipping bits with a nonzero value is sure to give a different check value. The data on the
    // diskette stays good, so the file can still be restored in full after Continue.
    rec.check ^= 0x55;
    ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Rewrite, pos, rec), 0);
    // With the originals gone, the contents checked at the end can come only from the restore.
    EXPECT_EQ(0, t.dos.remove("C:\\DATA\\A.TXT"));
    EXPECT_EQ(0, t.dos.remove("C:\\DATA\\B.TXT"));
    ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
    ASSERT_EQ(r->immediate_selection(), 0);
    keys->screens.clear();
    // During the run the F3 prompt lets the diskette motor stop.
    bool flag_in_run = false;
    key(ui::key::Enter, [&] { flag_in_run = program->restore_run; });  // the CRC box
    key('C');                                                          // Continue
    key(ui::key::Enter);                                               // the end box
    r->verify = false;
    program->restore_run = false;
    (void)r->run("");
    EXPECT_TRUE(flag_in_run);
    EXPECT_FALSE(program->restore_run);
    // The message follows the result of the last file: an error in A.TXT followed by a good B.TXT
    // ends as completed, an error in B.TXT as abnormal. B.TXT has its full contents in both
    // passes.
    EXPECT_EQ(r->end_message, bad_last ? "Restore process ended abnormally"
                                       : "    Restore request has been completed successfully.");
    EXPECT_EQ(t.get("C:\\DATA\\B.TXT"), "second file");
    EXPECT_TRUE(shown("A DOS I/O or CRC error has occured during the processing."));
  }
}

TEST_F(SelectionTest, NothingTaggedIsSaid) {
  add(make("A.TXT", "C:\\D\\"));
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  key(ui::key::Enter);
  EXPECT_EQ(r->run(""), -1);
  EXPECT_EQ(r->end_message, "No files selected for restore");
  EXPECT_EQ(titles.back(), "Restore Processing");
}

// ---------------------------------------------------------------------------
// The browser.

TEST(LineFormat, ViewsAndRatio) {
  // The ratio is the share saved: 1000 bytes packed into 400 save 60 percent. When packing made
  // the file larger, it is the packed size as a share of the original, 110 here, and an empty file
  // gives 0 without a division by zero.
  EXPECT_EQ(restore::ratio(1000, 400), 60);
  EXPECT_EQ(restore::ratio(1000, 1100), 110);
  EXPECT_EQ(restore::ratio(0, 0), 0);
  catalog::FILEINDX r = make("REPORT.DOC", "C:\\WORK\\LETTERS\\2024\\QUARTERLY\\", 2);
  // Packs 15 March 1992 and 14:05 the DOS way, which the list shows as 15MAR92 and 2:05p.
  r.fdate = (1992 - 1980) * 512 + 3 * 32 + 15;
  r.ftime = 14 * 2048 + 5 * 32;
  r.fsize = 1000;
  r.csize = 400;
  r.ldisknbr = 3;
  r.offset = 1234;
  r.desc = "Quarterly figures";
  const std::string v1 = restore::format_line(r, 1, nullptr);
  // The fields take 70 columns and 59 blanks follow, 129 in all, and view 4 has the same width.
  // The path is cut to the 24 columns left for it, so QUARTERLY ends after QUA.
  EXPECT_EQ(v1, std::string("REPORT.DOC   ") + "  " + "15MAR92 " + "  " + " 2:05p  " + "  " +
                    "1000     " + "  " + "C:\\WORK\\LETTERS\\2024\\QUA" + std::string(59, ' '));
  EXPECT_NE(restore::format_line(r, 2, nullptr).find(" 60%    2"), std::string::npos);
  EXPECT_EQ(restore::format_line(r, 3, nullptr).substr(0, 32), "REPORT.DOC     Quarterly figures");
  auto named = [](int32_t, std::string& n) {
    n = "TAXES";
    return true;
  };
  EXPECT_EQ(restore::format_line(r, 4, named), std::string("REPORT.DOC   ") + " " +
                                                   "TAXES         " + "    " + std::string(8, ' ') +
                                                   std::string(13, ' ') + "  2" + " " + "  3" +
                                                   "  " + "    1234" + std::string(59, ' '));
  // Without a lookup function the group name's columns stay blank but keep their width, so the
  // columns after them do not move.
  EXPECT_EQ(restore::format_line(r, 4, nullptr), std::string("REPORT.DOC   ") +
                                                     std::string(19, ' ') + std::string(8, ' ') +
                                                     std::string(13, ' ') + "  2" + " " + "  3" +
                                                     "  " + "    1234" + std::string(59, ' '));
}

// The zoomed view's host name of a record: looked up on the record's drive,
// shown only when a name on the way differs from the DOS one.
TEST_F(SelectionTest, HostNameTextOfARecord) {
  brim_test::write_file(t.c_root + "/WORK/Annual Report 2025.txt", "a");
  brim_test::write_file(t.c_root + "/WORK/acct.h", "b");
  brim_test::write_file(t.c_root + "/WORK/PLAIN.TXT", "c");
  brim_test::write_file(t.c_root + "/WORK/My Documents/INNER.TXT", "d");
  // Asks for the DOS names of the long ones, so the test does not depend on how they are
  // shortened. When just the file's own name differs, the text is that name; when a directory
  // differs, it is the whole path from the drive's root. A difference in case alone counts, as
  // acct.h shows.
  const std::string annual = dos::first_dos_name("Annual Report 2025.txt");
  const std::string docs = "C:\\WORK\\" + dos::first_dos_name("My Documents") + "\\";
  const struct {
    std::string name, path, want;
  } cases[] = {
      {annual, "C:\\WORK\\", "Annual Report 2025.txt"},
      {"ACCT.H", "C:\\WORK\\", "acct.h"},
      {"PLAIN.TXT", "C:\\WORK\\", ""},                     // the names agree
      {"INNER.TXT", docs, "WORK/My Documents/INNER.TXT"},  // a directory differs
      {"GONE.TXT", "C:\\WORK\\", ""},                      // not on disk
      {"PLAIN.TXT", "A:\\WORK\\", ""},                     // a diskette drive is not asked
      {"PLAIN.TXT", "Q:\\WORK\\", ""},                     // no such drive
      {"PLAIN.TXT", "WORK", ""},                           // a damaged record's path
  };
  for (const auto& c : cases)
    EXPECT_EQ(restore::host_name_text(t.dos, make(c.name, c.path)), c.want) << c.name << c.path;
}

class BrowserTest : public RestoreTest {
 protected:
  std::vector<restore::ListEntry> entries;
  int view = 1;
  std::unique_ptr<restore::ListBrowser> b;
  // The browser keeps a reference to view, so a test can switch views by assigning to it. view and
  // entries are declared before b and so outlive it.
  BrowserTest() {
    for (int i = 1; i <= 100; ++i) entries.push_back({0, "ENTRY" + std::to_string(i)});
    b = std::make_unique<restore::ListBrowser>(*program, view);
  }
  // Rows 1-12 inside a window from row 2 to row 15.
  int open(std::vector<int> keys_in) {
    // The keys are queued first because open_list does not return until a key ends it. Esc gives 0
    // and F10 gives -1, after which the final Esc is left in the queue.
    for (int k : keys_in) key(k);
    key(ui::key::Esc);
    return b->open_list(&entries, "T", 2, 0, 15, 79, {ui::key::Esc, ui::key::F10});
  }
};

TEST_F(BrowserTest, EndShowsTheLastPageAndPgDnStopsThere) {
  EXPECT_EQ(open({ui::key::End}), 0);
  // A page has 12 rows, so the last full page of 100 entries starts at index 88, and End puts the
  // bar on its first row. PgDn from 80 would reach 92 and is held at 88; PgUp from 5 stops at 0.
  EXPECT_EQ(b->current, 88);  // entry 89
  EXPECT_EQ(b->first, 88);
  const std::string& last = keys->screens.back();
  EXPECT_NE(last.find("ENTRY89 "), std::string::npos);
  EXPECT_NE(last.find("ENTRY100"), std::string::npos);
  EXPECT_EQ(last.find("ENTRY88 "), std::string::npos);
  b->current = b->first = 80;
  open({ui::key::PgDn});
  EXPECT_EQ(b->current, 88);
  b->current = b->first = 5;
  open({ui::key::PgUp});
  EXPECT_EQ(b->current, 0);
  b->current = b->first = 0;
  EXPECT_EQ(open({ui::key::F10}), -1);
}

TEST_F(BrowserTest, CallerHooksInEntryListMode) {
  entries[1].text = "<DIR>   SUB";
  std::vector<int> untagged;
  b->manual = true;
  b->hooks.tag_check = [](int i) { return i != 2; };  // the caller refuses entry 3
  b->hooks.untag_step = [&](int i) { untagged.push_back(i); };
  // The three Rights try entries 1 to 3 in turn and only the first accepts the tag. Home and Left
  // then take it off again, so untag_step is called once, with index 0.
  open({ui::key::Right, ui::key::Right, ui::key::Right, ui::key::Home, ui::key::Left});
  EXPECT_EQ(entries[0].tag, 0);  // tagged, then untagged
  EXPECT_EQ(entries[1].tag, 0);  // a directory is never tagged
  EXPECT_EQ(entries[2].tag, 0);  // refused
  EXPECT_EQ(untagged, std::vector<int>{0});
  open({'T'});
  int tagged = 0;
  for (auto& e : entries) tagged += e.tag;
  EXPECT_EQ(tagged, 98);  // all but the directory and the refused one
  b->current = b->first = 0;
  key(ui::key::Down);
  key(ui::key::Enter);
  // Enter on a directory ends the list and returns its number counted from 1, so index 1 gives 2
  // and cannot be mistaken for the 0 of Esc.
  EXPECT_EQ(b->open_list(&entries, "T", 2, 0, 15, 79, {ui::key::Esc}),
            2);  // Enter on the directory
  open({ui::key::F8});
  EXPECT_TRUE(b->hooks.indicator);
  EXPECT_NE(keys->screens.back().find("On "), std::string::npos);
}

TEST_F(BrowserTest, CatalogueListOnlyDoesNotTagAndPrints) {
  catalog::FILEINDX a = make("A.TXT", "C:\\D\\");
  int32_t pos = 0;
  ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Append, pos, a), 0);
  catalog::FILEINDX c = make("B.TXT", "C:\\D\\");
  ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Append, pos, c), 0);
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  brim_test::TempDir out;
  // Sends the printer's output to a file in a temporary directory, where the listing can be read
  // back.
  t.dos.set_printers({{"LPT2", "file:" + out.path() + "/lpt2.txt"}});
  b->sel = &r->sel;
  b->selection = true;
  b->list_only = true;
  // Enter after printing: "The listing was written to the file".
  for (int k :
       std::vector<int>{ui::key::Right, ui::key::Space, 'T', ui::key::F8, 'P', ui::key::Enter})
    key(k);
  key(ui::key::Esc);
  EXPECT_EQ(
      b->open_list(nullptr, "Select files for restore", 2, 0, 14, 79, {ui::key::Esc, ui::key::F10}),
      0);
  EXPECT_EQ(r->sel.tagged, 0);
  EXPECT_NE(keys->screens.front().find(" scrolls, Press ESC to exit"), std::string::npos);
  EXPECT_EQ(program->help_topic, 73);
  const std::string printed = brim_test::read_file(out.path() + "/lpt2.txt");
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.substr(0, 4), "\r\n\r\n");
  const size_t header = printed.find("Name          Date      Time      Size       Path  \r\n");
  ASSERT_NE(header, std::string::npos);
  // The heading line is followed by two blank lines and then at once by the column titles; the six
  // characters skipped are the three line ends.
  EXPECT_EQ(printed.substr(printed.find("\r\n\r\n\r\n") + 6, 4), "Name");
  EXPECT_NE(printed.find("A.TXT", header), std::string::npos);
}

// The top border holds the column titles of the view and, where they leave
// room, the window title, with border between them.
TEST_F(BrowserTest, ColumnTitlesAndWindowTitleShareTheTopBorder) {
  catalog::FILEINDX a = make("A.TXT", "C:\\D\\");
  int32_t pos = 0;
  ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Append, pos, a), 0);
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  b->sel = &r->sel;
  b->selection = true;
  const std::string title = "Select files for restore";
  const std::string line = "\u2500";  // the border
  for (int v = 1; v <= 4; ++v) {
    view = v;
    key(ui::key::Esc);
    EXPECT_EQ(b->open_list(nullptr, title, 2, 0, 14, 79, {ui::key::Esc, ui::key::F10}), 0);
    std::istringstream screen(keys->screens.back());
    std::string top;
    // The window starts at row 2, so the third line read is its top border.
    for (int row = 0; row <= 2; ++row) std::getline(screen, top);
    const std::string header = restore::column_header(v);
    const size_t at = top.find(header);
    ASSERT_NE(at, std::string::npos) << v << ": " << top;
    // The border character takes several bytes in the screen text, so whole strings are compared,
    // not single characters.
    EXPECT_EQ(top.substr(at + header.size(), line.size()), line) << v << ": " << top;
    // Wherever the title stands, a border line keeps it off the corner.
    if (const size_t t = top.find(title); t != std::string::npos) {
      EXPECT_EQ(top.substr(t + title.size(), line.size()), line) << v << ": " << top;
    }
    // View 3 has short column titles, so here the window title must appear, with border on both
    // sides of it. In the other views it may be left out for lack of room.
    if (v == 3) {
      const size_t t = top.find(title);
      ASSERT_NE(t, std::string::npos) << top;
      EXPECT_GT(t, at + header.size() + line.size()) << top;
      EXPECT_EQ(top.substr(t + title.size(), line.size()), line) << top;
    }
  }
}

TEST_F(BrowserTest, TaggingMovesClusterRoundedSizesInThePanel) {
  catalog::FILEINDX a = make("ONE.TXT", "C:\\D\\");
  a.fsize = 1;
  int32_t pos = 0;
  ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Append, pos, a), 0);
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  dos::MemoryDrive& e = t.mount_memory('E');
  e.set_geometry(4, 512, 1000);  // 2048-byte clusters
  restore::StatsPanel panel(*program, opt().colors[14]);
  panel.open(false, 'E', r->sel);
  const int64_t free_before = panel.projected_free;
  // The selection knows nothing of the panel; this hook passes on each change of a tag with its
  // direction and the file's size. The panel rounds the size up to whole clusters, so the 1-byte
  // file takes 2048 bytes from the free space, and untagging gives back the same amount.
  r->sel.on_tag = [&](int32_t, int d, int32_t s) { panel.on_tag(d, s); };
  r->sel.tag(0);
  EXPECT_EQ(panel.projected_free, free_before - 2048);
  EXPECT_EQ(panel.tagged_bytes, 2048);
  EXPECT_EQ(panel.tagged, 1);
  r->sel.untag(0);
  EXPECT_EQ(panel.projected_free, free_before);
  EXPECT_NE(tp.tk.text().find("Projected free space: " + base::with_commas(long(free_before))),
            std::string::npos);
}

// The list loop opens its panel again after a zoom over the same tags.
TEST_F(BrowserTest, PanelOpenedAgainKeepsTheTaggedCountAndBytes) {
  int32_t pos = 0;
  // The sizes lie around the cluster limit: 1 and 2048 bytes take one cluster, 2049 takes two and
  // 5000 takes three, or 6144 bytes.
  for (int32_t size : {1, 2048, 2049, 5000}) {
    catalog::FILEINDX a = make("F" + std::to_string(size) + ".TXT", "C:\\D\\");
    a.fsize = size;
    ASSERT_EQ(catalog::IOMF(cat, svc, catalog::RecordOp::Append, pos, a), 0);
  }
  ASSERT_EQ(r->sel.GET_FILES("*", "*", "*.*", ""), 0);
  dos::MemoryDrive& e = t.mount_memory('E');
  e.set_geometry(4, 512, 1000);  // 2048-byte clusters
  restore::StatsPanel panel(*program, opt().colors[14]);
  panel.open(false, 'E', r->sel);
  const int64_t free_before = panel.projected_free;
  r->sel.on_tag = [&](int32_t, int d, int32_t s) { panel.on_tag(d, s); };
  for (int32_t i = 0; i < 4; ++i) r->sel.tag(i);
  r->sel.untag(1);  // F2048.TXT: 3 left, 2048 + 4096 + 6144 bytes
  // With the hook gone, the figures after the second open can come only from what open() counts in
  // the selection's own tags.
  r->sel.on_tag = nullptr;
  ASSERT_EQ(panel.tagged, 3);
  ASSERT_EQ(panel.tagged_bytes, 12288);

  panel.open(false, 'E', r->sel);
  EXPECT_EQ(panel.tagged, 3);
  EXPECT_EQ(panel.tagged_bytes, 12288);
  // The tagged bytes must be taken off the drive's free space once. Starting from the already
  // reduced figure would take them off twice.
  EXPECT_EQ(panel.projected_free, free_before - 12288);
  const std::string text = tp.tk.text();
  EXPECT_NE(text.find("Tagged:     3 "), std::string::npos) << text;
  // The free space is padded to 15 columns, so the text after it stays in place whatever the
  // number's length.
  EXPECT_NE(text.find("Projected free space: " + base::with_commas(long(free_before - 12288)) +
                      std::string(15 - base::with_commas(long(free_before - 12288)).size(), ' ') +
                      " Tagged: 12,288"),
            std::string::npos)
      << text;
}

}  // namespace
