// IOMF and RFR on a file index in a temporary drive.
#include "catalog/file_index.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace catalog {
namespace {
using testing::bytes;
using testing::exit_status_of;

FILEINDX record(const std::string& name, const std::string& desc = "") {
  FILEINDX r;
  set_text(r.filename, name);
  r.disknbr = 1;
  r.ldisknbr = 1;
  r.path = "C:\\DATA\\";
  r.desc = desc;
  return r;
}

class FileIndexTest : public testing::CatalogTest {
 protected:
  void SetUp() override { open(); }
  void add(FILEINDX r) {
    int32_t pos = 99;
    ASSERT_EQ(IOMF(cat, svc, RecordOp::Append, pos, r), 0);
    EXPECT_EQ(pos, 99);
  }
  void add_three() {
    add(record("ONE.TXT"));
    add(record("TWO.TXT", "second"));
    add(record("THREE.TXT"));
  }
  std::string name_at(RecordOp op, int32_t& pos) {
    FILEINDX r;
    if (IOMF(cat, svc, op, pos, r) != 0) return "<end>";
    return text_of(r.filename);
  }
  std::string index() const { return file("BRMFILIX.DAT"); }
};

TEST_F(FileIndexTest, EmptyFileEndsAndTheNextReadStartsAgain) {
  int32_t pos = 0;
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "<end>");
  EXPECT_EQ(cat.fileix.read_count, -1);
  EXPECT_EQ(pos, 0);
  add(record("ONE.TXT"));
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "ONE.TXT");
  EXPECT_EQ(pos, 1);
}

TEST_F(FileIndexTest, ReadsInOrderAndRestartsForAnEarlierPosition) {
  add_three();
  int32_t pos = 7;
  EXPECT_EQ(name_at(RecordOp::ReadFirst, pos), "ONE.TXT");
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "TWO.TXT");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "THREE.TXT");
  EXPECT_EQ(pos, 3);
  pos = 1;
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "TWO.TXT");
  EXPECT_EQ(pos, 2);
  pos = -5;  // counts as 0
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "ONE.TXT");
  pos = 3;  // skips ahead
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "<end>");
  EXPECT_EQ(pos, 3);
  pos = 2;
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "THREE.TXT");
  // Deleted records are returned too; unknown letters do nothing.
  FILEINDX r;
  EXPECT_EQ(IOMF(cat, svc, static_cast<RecordOp>('Z'), pos, r), 0);
}

TEST_F(FileIndexTest, ReadingContinuesCorrectlyAfterAnAppend) {
  add_three();
  int32_t pos = 0;
  EXPECT_EQ(name_at(RecordOp::ReadFirst, pos), "ONE.TXT");
  add(record("FOUR.TXT"));
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "TWO.TXT");
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "THREE.TXT");
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "FOUR.TXT");
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "<end>");
}

TEST_F(FileIndexTest, DeleteChangesOnlyTheFlagByte) {
  add_three();
  const std::string before = index();
  const size_t second = record("ONE.TXT").reclen() + 2;
  FileRecord buf{};
  encode_into(record("TWO.TXT", "second"), buf);  // a copy with the stored length
  buf[fidx::kFsize] = 0x77;                       // the stored record wins
  int32_t pos = 2;
  ASSERT_EQ(IOMF(cat, svc, RecordOp::MarkDeleted, pos, buf), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(buf[fidx::kRecflag], 'D');
  EXPECT_EQ(buf[fidx::kFsize], 0);
  std::string want = before;
  want[second + fidx::kRecflag] = 'D';
  EXPECT_EQ(index(), want);
  // The file stands after record 2: reading on gives record 3.
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "THREE.TXT");
}

TEST_F(FileIndexTest, UpdateRewritesOneRecordInPlace) {
  add_three();
  int32_t pos = 0;
  FILEINDX r;
  ASSERT_EQ(IOMF(cat, svc, RecordOp::ReadNext, pos, r), 0);
  ASSERT_EQ(IOMF(cat, svc, RecordOp::ReadNext, pos, r), 0);
  r.csize = 1234;
  r.desc = "SECOND";  // same length
  ASSERT_EQ(IOMF(cat, svc, RecordOp::Rewrite, pos, r), 0);
  EXPECT_EQ(pos, 2);
  pos = 1;
  FILEINDX back;
  ASSERT_EQ(IOMF(cat, svc, RecordOp::ReadNext, pos, back), 0);
  EXPECT_EQ(back.csize, 1234);
  EXPECT_EQ(back.desc, "SECOND");
  pos = 9;
  EXPECT_EQ(IOMF(cat, svc, RecordOp::Rewrite, pos, r), -1);
}

// Records are read a block at a time: reading, deleting and appending
// across the block boundaries keeps every record where it was, and a
// delete marks exactly its own record.
TEST_F(FileIndexTest, ManyRecordsAcrossReadBlocks) {
  const int count = 150;  // about 13,000 bytes: several 4096-byte blocks
  auto name = [](int i) { return "F" + std::to_string(i) + ".TXT"; };
  for (int i = 0; i < count; ++i) add(record(name(i), std::string(size_t(i % 7), 'd')));
  std::string want = index();
  int32_t pos = 0;
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(name_at(i ? RecordOp::ReadNext : RecordOp::ReadFirst, pos), name(i)) << i;
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "<end>");
  // Every seventh record deleted while reading on in between.
  size_t offset = 0;
  std::vector<size_t> starts;
  for (int i = 0; i < count; ++i) {
    starts.push_back(offset);
    offset += record(name(i), std::string(size_t(i % 7), 'd')).reclen() + 2;
  }
  ASSERT_EQ(offset, want.size());
  pos = 0;
  for (int i = 0; i < count; ++i) {
    FILEINDX r;
    ASSERT_EQ(IOMF(cat, svc, i ? RecordOp::ReadNext : RecordOp::ReadFirst, pos, r), 0);
    ASSERT_EQ(text_of(r.filename), name(i));
    if (i % 7 == 3) {
      ASSERT_EQ(IOMF(cat, svc, RecordOp::MarkDeleted, pos, r), 0);
      EXPECT_EQ(pos, i + 1);
      want[starts[size_t(i)] + fidx::kRecflag] = 'D';
    }
  }
  EXPECT_EQ(index(), want);
  // An append in the middle of a read: the reads go on in order.
  pos = 0;
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(name_at(i ? RecordOp::ReadNext : RecordOp::ReadFirst, pos), name(i));
  add(record("LAST.TXT"));
  for (int i = 100; i < count; ++i) ASSERT_EQ(name_at(RecordOp::ReadNext, pos), name(i));
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "LAST.TXT");
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "<end>");
}

TEST_F(FileIndexTest, UpdateWithAnotherLengthStopsWithoutWriting) {
  add_three();
  const std::string before = index();
  FILEINDX r = record("TWO.TXT", "a longer description");
  int32_t pos = 2;
  EXPECT_EQ(exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::Rewrite, pos, r); }), 8);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"IOMF-not allowed to change file index record size"});
  EXPECT_EQ(index(), before);
  // The immediate stop closes nothing.
  EXPECT_GE(cat.filhand, 0);
  EXPECT_TRUE(exists("DISK.FIL"));
}

TEST_F(FileIndexTest, DamagedFilesStopTheProgram) {
  struct Case {
    const char* what;
    std::string content;
    std::string message;
  };
  std::string body600(600, 'B');
  const Case cases[] = {
      {"length over 576", std::string("\x58\x02", 2) + body600,
       "RFR-Damaged file index, record length 600 larger than 576"},
      {"negative length", std::string("\xFF\xFF", 2) + body600,
       "RFR-Damaged file index, record length 65535 larger than 576"},
      {"one byte of a length", std::string("\x50", 1),
       "RFR-Incorrect length, expected 2, received 1"},
      {"short body", std::string("\x50\x00", 2) + std::string(10, 'B'),
       "RFR-Incorrect length, expected 80, received 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(close_catalog(cat, svc), 0);
    put("BRMFILIX.DAT", c.content);
    open();
    rep.lines.clear();
    int32_t pos = 0;
    FileRecord buf{};
    EXPECT_EQ(exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::ReadNext, pos, buf); }), 8);
    EXPECT_EQ(rep.lines, std::vector<std::string>{c.message});
    // A delete of the damaged record stops before anything is written.
    rep.lines.clear();
    pos = 1;
    EXPECT_EQ(exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::MarkDeleted, pos, buf); }), 8);
    EXPECT_EQ(rep.lines, std::vector<std::string>{c.message});
    EXPECT_EQ(index(), c.content);
  }
}

TEST_F(FileIndexTest, AppendOnAFullDisk) {
  ASSERT_EQ(close_catalog(cat, svc), 0);
  dos::MemoryDrive& a = t.mount_memory('A');
  a.set_geometry(1, 512, 1);  // one cluster: the options file fills it
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  int32_t pos = 0;
  FILEINDX r = record("ONE.TXT");
  EXPECT_EQ(exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::Append, pos, r); }), 8);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"IOMF-Disk Full.  Unable to write file index record"});
}

TEST_F(FileIndexTest, AppendOnAWriteProtectedDisk) {
  ASSERT_EQ(close_catalog(cat, svc), 0);
  dos::MemoryDrive& a = t.mount_memory('A');
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  a.set_write_protected(true);
  int32_t pos = 0;
  FILEINDX r = record("ONE.TXT");
  EXPECT_EQ(exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::Append, pos, r); }), 8);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"IOMF-Error 19 writing file index file... [DOS 19]"});
}

TEST_F(FileIndexTest, AppendCutShortByAFullDiskLeavesNoPartOfTheRecord) {
  ASSERT_EQ(close_catalog(cat, svc), 0);
  dos::MemoryDrive& a = t.mount_memory('A');
  a.set_geometry(1, 512, 2);  // the options file takes one cluster, the index the other
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  std::vector<uint8_t> before;
  int status = -1;  // -1: the append went through
  for (int i = 0; i < 40 && status == -1; ++i) {
    before = a.contents("\\BRMFILIX.DAT");
    FILEINDX r = record("FILE" + std::to_string(i) + ".TXT");
    int32_t pos = 0;
    status = exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::Append, pos, r); });
  }
  ASSERT_EQ(status, 8);
  EXPECT_EQ(rep.lines,
            std::vector<std::string>{"IOMF-Disk Full.  Unable to write file index record"});
  // The record that did not fit is gone whole; the ones before it stay.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(a.contents("\\BRMFILIX.DAT"), before);
}

// An index left ending inside a record (by a kill, or by a run before the
// cut-back) takes no more appends, and no index save, until it is mended;
// reading the whole records before the damage, and marking one deleted,
// still work.
TEST_F(FileIndexTest, IndexEndingInAPartialRecordRefusesAppends) {
  add_three();
  ASSERT_EQ(close_catalog(cat, svc), 0);
  const std::string whole = index();
  const std::string damaged = whole + std::string(
                                          "\x50\x00"
                                          "ABCDE",
                                          7);
  put("BRMFILIX.DAT", damaged);
  open();
  int32_t pos = 1;
  EXPECT_EQ(name_at(RecordOp::ReadNext, pos), "TWO.TXT");
  FileRecord r{};
  pos = 1;
  ASSERT_EQ(IOMF(cat, svc, RecordOp::ReadNext, pos, r), 0);
  EXPECT_EQ(IOMF(cat, svc, RecordOp::MarkDeleted, pos, r), 0);
  FILEINDX extra = record("FOUR.TXT");
  EXPECT_EQ(exit_status_of([&] { (void)IOMF(cat, svc, RecordOp::Append, pos, extra); }), 8);
  const std::string message =
      "Damaged file index C:\\BRIM\\BRMFILIX.DAT: partial record at offset " +
      std::to_string(whole.size());
  EXPECT_EQ(rep.lines, std::vector<std::string>{message});
  EXPECT_EQ(index().size(), damaged.size());
  rep.lines.clear();
  EXPECT_EQ(exit_status_of([&] { refuse_damaged_indexes(cat, svc); }), 8);
  EXPECT_EQ(rep.lines, std::vector<std::string>{message});
}

// The check at open reads the index in blocks: a partial last record is
// found at its offset however long the index, and whatever part of it is
// missing.
TEST_F(FileIndexTest, PartialLastRecordFoundAtItsOffsetInALongIndex) {
  const struct {
    int records;
    std::string tail;
  } cases[] = {
      {3, std::string("\x50\x00", 2) + "ABCDE"},   {3, std::string("\x50", 1)},
      {700, std::string("\x50\x00", 2) + "ABCDE"}, {700, std::string("\x50", 1)},
      {701, std::string("\x50\x00", 2)},
  };
  for (const auto& c : cases) {
    put("BRMFILIX.DAT", "");
    open();
    for (int i = 0; i < c.records; ++i) add(record("F" + std::to_string(i) + ".TXT"));
    ASSERT_EQ(close_catalog(cat, svc), 0);
    const std::string whole = index();
    put("BRMFILIX.DAT", whole + c.tail);
    rep.lines.clear();
    open();
    EXPECT_EQ(cat.fileix.damage,
              "Damaged file index C:\\BRIM\\BRMFILIX.DAT: partial record at offset " +
                  std::to_string(whole.size()))
        << c.records << " records";
    ASSERT_EQ(close_catalog(cat, svc), 0);
  }
  // A whole index is no damage.
  put("BRMFILIX.DAT", "");
  open();
  for (int i = 0; i < 700; ++i) add(record("F" + std::to_string(i) + ".TXT"));
  ASSERT_EQ(close_catalog(cat, svc), 0);
  open();
  EXPECT_EQ(cat.fileix.damage, "");
}

}  // namespace
}  // namespace catalog
