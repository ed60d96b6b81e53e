// IOMG and RGR on a group index in a temporary drive.
#include "catalog/group_index.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace catalog {
namespace {
using testing::bytes;
using testing::exit_status_of;

// Drives a group index through IOMG and compares the bytes of BRMGRPIX.DAT with what each
// operation may change. The fixture opens a catalogue before each test, and its helpers append,
// read and delete through that same cat, so they share its files and its remembered next number.
// Where a stop is expected, the exit status and the text in rep.lines are checked together with
// the unchanged file.
GRPINDX group(const std::string& name, const std::string& desc = "") {
  GRPINDX g;
  set_text(g.grpname, name);
  g.grpdesc = desc;
  return g;
}

class GroupIndexTest : public testing::CatalogTest {
 protected:
  void SetUp() override { open(); }
  int32_t add(const std::string& name, const std::string& desc = "") {
    GRPINDX g = group(name, desc);
    int32_t key = 0;
    EXPECT_EQ(IOMG(cat, svc, RecordOp::Append, key, g), 0);
    return g.groupid;
  }
  // Groups 1-3 written by an earlier run of the program.
  void earlier_run_with_three_groups() {
    ASSERT_EQ(close_catalog(cat, svc), 0);
    std::string content;
    for (int i = 1; i <= 3; ++i) {
      GRPINDX g = group("G" + std::to_string(i), "desc");
      g.groupid = i;
      content += bytes(encode(g));
    }
    put("BRMGRPIX.DAT", content);
    // A fresh Catalog drops the next number remembered so far, so the next append has to work it
    // out from the file.
    cat = Catalog{};
    open();
  }
  // The group must be live: ReadNext skips deleted ones and returns -1 at the end, where the
  // ASSERT leaves the loop. MarkDeleted relies on key and g from the read just before it.
  void remove(int32_t id) {
    int32_t key = 0;
    GRPINDX g;
    ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadFirst, key, g), 0);
    while (g.groupid != id) ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadNext, key, g), 0);
    ASSERT_EQ(IOMG(cat, svc, RecordOp::MarkDeleted, key, g), 0);
    EXPECT_EQ(g.recflag, 'D');
    EXPECT_EQ(key, id);
  }
  std::vector<int32_t> live() {
    std::vector<int32_t> ids;
    int32_t key = 0;
    GRPINDX g;
    for (int r = IOMG(cat, svc, RecordOp::ReadFirst, key, g); r == 0;
         r = IOMG(cat, svc, RecordOp::ReadNext, key, g))
      ids.push_back(key);
    return ids;
  }
  std::string index() const { return file("BRMGRPIX.DAT"); }
};

TEST_F(GroupIndexTest, FirstGroupsOfAnEmptyIndexAreOneAndTwo) {
  EXPECT_EQ(add("TAXES"), 1);
  EXPECT_EQ(add("LETTERS", "Old letters"), 2);
  EXPECT_EQ(live(), (std::vector<int32_t>{1, 2}));
  // Without a description a record takes 36 bytes, 2 of length and 34 of body; the 11 characters
  // of "Old letters" make the second one 47.
  EXPECT_EQ(index().size(), 36u + 47u);
}

TEST_F(GroupIndexTest, NextNumberRules) {
  struct Case {
    int32_t deleted;
    std::vector<int32_t> added;
  };
  // Deleting the highest group before any add of this run gives its number
  // again; deleting another does not.
  for (const Case& c : {Case{3, {3, 4}}, Case{2, {4, 5}}}) {
    SCOPED_TRACE(c.deleted);
    earlier_run_with_three_groups();
    remove(c.deleted);
    // With 3 deleted the highest live group is 2, so the adds give 3 and 4; with 2 deleted it is
    // still 3, so they give 4 and 5.
    EXPECT_EQ(add("NEW1"), c.added[0]);
    EXPECT_EQ(add("NEW2"), c.added[1]);
  }
}

// Once an add has fixed the next number it only moves up: after 1 and 2 comes 3, although deleting
// 2 leaves 1 as the highest live group.
TEST_F(GroupIndexTest, NumbersAreNotReusedOnceDeterminedInThisRun) {
  EXPECT_EQ(add("A"), 1);
  EXPECT_EQ(add("B"), 2);
  remove(2);
  EXPECT_EQ(add("C"), 3);
}

TEST_F(GroupIndexTest, ReplacedFileNeverGivesALiveNumberAgain) {
  EXPECT_EQ(add("A"), 1);
  ASSERT_EQ(close_catalog(cat, svc), 0);
  std::string content;
  for (int i = 1; i <= 5; ++i) {
    GRPINDX g = group("R" + std::to_string(i));
    g.groupid = i;
    content += bytes(encode(g));
  }
  put("BRMGRPIX.DAT", content);  // as a rebuild from a volume leaves it
  // cat is not replaced here. A next number kept from before the close would be 2, which the new
  // file already uses, so 6 has to come from the new file.
  open();
  EXPECT_EQ(add("B"), 6);
}

TEST_F(GroupIndexTest, DeletedGroupsAreSkippedAndOnlyTheFlagChanges) {
  add("A");
  add("B", "bee");
  add("C");
  const std::string before = index();
  remove(2);
  std::string want = before;
  want[36 + gidx::kRecflag] = 'D';
  EXPECT_EQ(index(), want);
  EXPECT_EQ(live(), (std::vector<int32_t>{1, 3}));
  // 'G' after a deleted group's number reaches the next live one.
  int32_t key = 2;
  GRPINDX g;
  ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadNext, key, g), 0);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(text_of(g.grpname), "C");
}

TEST_F(GroupIndexTest, ReadingAfterAnAppendStaysInOrder) {
  add("A");
  add("B");
  int32_t key = 0;
  GRPINDX g;
  ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadFirst, key, g), 0);
  add("C");
  // The append wrote at the end of the file, so this read must find its place from key 1, not from
  // where the file stands.
  ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadNext, key, g), 0);
  EXPECT_EQ(key, 2);
  ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadNext, key, g), 0);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(IOMG(cat, svc, RecordOp::ReadNext, key, g), -1);
}

TEST_F(GroupIndexTest, UpdateAddsCountsAndMissingGroupChangesNothing) {
  add("A");
  add("B");
  int32_t key = 0;
  GRPINDX g;
  ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadFirst, key, g), 0);
  ASSERT_EQ(IOMG(cat, svc, RecordOp::ReadNext, key, g), 0);
  g.nfiles += 4;
  g.nbytes += 9000;
  ASSERT_EQ(IOMG(cat, svc, RecordOp::Rewrite, key, g), 0);
  EXPECT_EQ(key, 2);
  GRPINDX stored = decode_group(reinterpret_cast<const uint8_t*>(index().data()) + 36, 36);
  EXPECT_EQ(stored.nfiles, 4);
  EXPECT_EQ(stored.nbytes, 9000);

  const std::string before = index();
  GRPINDX missing = group("X");
  missing.groupid = 9;
  // The group is looked up by the groupid in the record: key still holds 2, a live group, yet the
  // call returns -1.
  EXPECT_EQ(IOMG(cat, svc, RecordOp::Rewrite, key, missing), -1);
  remove(1);
  missing.groupid = 1;  // deleted groups are not rewritten either
  EXPECT_EQ(IOMG(cat, svc, RecordOp::Rewrite, key, missing), -1);
  std::string want = before;
  want[gidx::kRecflag] = 'D';
  EXPECT_EQ(index(), want);
}

TEST_F(GroupIndexTest, UpdateWithAnotherLengthStops) {
  add("A");
  // The 22 characters of description would turn a 34-byte body into one of 56 bytes, which cannot
  // be rewritten in place.
  GRPINDX g = group("A", "now with a description");
  g.groupid = 1;
  int32_t key = 0;
  const std::string before = index();
  EXPECT_EQ(exit_status_of([&] { (void)IOMG(cat, svc, RecordOp::Rewrite, key, g); }), 8);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"IOMG-not allowed to change group index record size"});
  EXPECT_EQ(index(), before);
}

TEST_F(GroupIndexTest, DamagedFilesStopTheProgram) {
  struct Case {
    std::string content;
    std::string message;
  };
  // A record starts with its length, low byte first: 4F 00 is 79, one over the limit, and 22 00 is
  // 34. The explicit counts keep the zero byte, at which a plain literal would end.
  const Case cases[] = {
      {std::string("\x4F\x00", 2) + std::string(79, 'G'),
       "RGR-Damaged group index, record length 79 larger than 78"},
      {std::string("\x22", 1), "RGR-Incorrect length, expected 2, received 1"},
      {std::string("\x22\x00", 2) + std::string(5, 'G'),
       "RGR-Incorrect length, expected 34, received 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_EQ(close_catalog(cat, svc), 0);
    put("BRMGRPIX.DAT", c.content);
    cat = Catalog{};
    open();
    rep.lines.clear();
    GRPINDX g = group("NEW");
    int32_t key = 0;
    EXPECT_EQ(exit_status_of([&] { (void)IOMG(cat, svc, RecordOp::Append, key, g); }), 8);
    EXPECT_EQ(rep.lines, std::vector<std::string>{c.message});
    EXPECT_EQ(index(), c.content);
  }
}

TEST_F(GroupIndexTest, PartialRecordsAtTheEndOfAnyIndexRefuseEveryAppend) {
  // One whole record, then the start of another, in each index in turn.
  const std::string vol = std::string("\x0C\x00", 2) + std::string(12, '\0');
  struct Case {
    const char* file;
    std::string content;
  };
  // Damage in the volume index refuses a group append too. That file holds one whole record of 2 +
  // 12 bytes, so its partial record begins at offset 14; in the group index it begins at 0.
  const Case cases[] = {
      {"BRMVOLIX.DAT", vol + std::string("\x0C\x00\x01", 3)},
      {"BRMGRPIX.DAT", std::string("\x22", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(close_catalog(cat, svc), 0);
    put(c.file, c.content);
    cat = Catalog{};
    open();
    rep.lines.clear();
    GRPINDX g = group("NEW");
    int32_t key = 0;
    cat.grpix.next_known = true;  // no reading first: the refusal alone stops it
    EXPECT_EQ(exit_status_of([&] { (void)IOMG(cat, svc, RecordOp::Append, key, g); }), 8);
    ASSERT_EQ(rep.lines.size(), 1u);
    EXPECT_NE(rep.lines[0].find(std::string("C:\\BRIM\\") + c.file + ": partial record at offset"),
              std::string::npos)
        << rep.lines[0];
    EXPECT_EQ(file(c.file), c.content);
    // Emptied so that the next round meets only its own damage and its message names the right
    // file.
    put(c.file, "");
  }
}

}  // namespace
}  // namespace catalog
