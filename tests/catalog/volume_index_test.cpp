// IOMV and RVR on a volume index in a temporary drive.
#include "catalog/volume_index.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace catalog {
namespace {
using testing::bytes;
using testing::exit_status_of;

// Builds stored and expected records alike, so index contents can be compared byte for byte. prev
// names the preceding volume, 0 for volume 1, and next keeps its default. Tests pass status 0 to
// tell a rewritten record from the one appended.
VOLINDX volume(int16_t volser, int16_t status = 1) {
  VOLINDX v;
  v.volser = volser;
  v.prev = int16_t(volser - 1);
  v.status = status;
  v.tspace = 1457664;
  return v;
}

// Starts each test with an open catalogue. Tests that need other index contents close it, replace
// the file and open it again.
class VolumeIndexTest : public testing::CatalogTest {
 protected:
  void SetUp() override { open(); }
  void add(int16_t volser) {
    VOLINDX v = volume(volser);
    // An arbitrary value that must survive the call: Append does not move the caller's read
    // position.
    int32_t pos = 42;
    ASSERT_EQ(IOMV(cat, svc, RecordOp::Append, pos, v), 0);
    EXPECT_EQ(pos, 42);
  }
  std::string index() const { return file("BRMVOLIX.DAT"); }
};

TEST_F(VolumeIndexTest, EmptyFileEnds) {
  int32_t pos = 0;
  VOLINDX v;
  EXPECT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), -1);
  // Running into the end shows in read_count as well as in the return value.
  EXPECT_EQ(cat.volix.read_count, -1);
  EXPECT_EQ(IOMV(cat, svc, RecordOp::ReadFirst, pos, v), -1);
}

TEST_F(VolumeIndexTest, ReadsInOrderAndFindsByKey) {
  add(1);
  add(2);
  add(3);
  EXPECT_EQ(index().size(), 42u);
  int32_t pos = 0;
  VOLINDX v;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadFirst, pos, v), 0);
  EXPECT_EQ(v.volser, 1);
  // pos counts records from 1 and names the one read last, so ReadNext takes the record after it
  // and moves pos along.
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), 0);
  EXPECT_EQ(v.volser, 2);
  EXPECT_EQ(pos, 2);
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), 0);
  EXPECT_EQ(v.volser, 3);
  EXPECT_EQ(cat.volix.key, 3);
  EXPECT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), -1);
  // Past the end no record is remembered: the rewrite of volume 3 finds it
  // again instead of writing at the end.
  VOLINDX three = volume(3, 0);
  ASSERT_EQ(IOMV(cat, svc, RecordOp::Rewrite, pos, three), 0);
  EXPECT_EQ(index().size(), 42u);
  // Two records of 14 bytes come first, so offset 28 is the start of volume 3.
  EXPECT_EQ(index().substr(28), bytes(encode(volume(3, 0))));

  VOLINDX k;
  // Only volser is given; the search fills in the other fields and sets pos to the record's
  // number.
  k.volser = 2;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::FindKey, pos, k), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(k.prev, 1);
  EXPECT_EQ(k.tspace, 1457664);
}

TEST_F(VolumeIndexTest, MissingKeyMakesTheNextUpdateSearch) {
  add(1);
  add(2);
  int32_t pos = 0;
  VOLINDX k;
  k.volser = 9;
  EXPECT_EQ(IOMV(cat, svc, RecordOp::FindKey, pos, k), -1);
  // A failed search clears the remembered key. If volume 2, the last one passed, were still
  // remembered, the rewrite of volume 1 below could land on the wrong record.
  EXPECT_EQ(cat.volix.key, 0);
  VOLINDX u = volume(1, 0);
  ASSERT_EQ(IOMV(cat, svc, RecordOp::Rewrite, pos, u), 0);
  EXPECT_EQ(pos, 1);
  std::string want = bytes(encode(volume(1, 0))) + bytes(encode(volume(2)));
  EXPECT_EQ(index(), want);
  // A volume that has no record is not written.
  VOLINDX none = volume(7);
  EXPECT_EQ(IOMV(cat, svc, RecordOp::Rewrite, pos, none), -1);
  EXPECT_EQ(index(), want);
}

TEST_F(VolumeIndexTest, AppendedRecordIsRewrittenWithoutReading) {
  // A damaged first record would stop any read: the rewrite must not read.
  // (Its body is all there: a file cut off inside a record takes no appends.)
  ASSERT_EQ(close_catalog(cat, svc), 0);
  // 0x64 announces 100 bytes where a volume record has 12. The explicit count of 2 is needed
  // because the literal contains a NUL, at which a plain string constructor would stop.
  const std::string damaged = std::string("\x64\x00", 2) + std::string(100, 'D');
  put("BRMVOLIX.DAT", damaged);
  open();
  add(5);
  VOLINDX v = volume(5, 0);
  int32_t pos = 0;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::Rewrite, pos, v), 0);
  EXPECT_TRUE(rep.lines.empty());
  EXPECT_EQ(index(), damaged + bytes(encode(volume(5, 0))));
}

TEST_F(VolumeIndexTest, RecordJustReadIsRewrittenInPlace) {
  add(1);
  add(2);
  add(3);
  // With pos at 1 the next read delivers record 2, without reading record 1 through this call
  // first.
  int32_t pos = 1;
  VOLINDX v;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), 0);  // volume 2
  v.next = 3;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::Rewrite, pos, v), 0);
  VOLINDX two = volume(2);
  two.next = 3;
  EXPECT_EQ(index(), bytes(encode(volume(1))) + bytes(encode(two)) + bytes(encode(volume(3))));
  // Reading on after the rewrite still gives the right records.
  pos = 2;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), 0);
  EXPECT_EQ(v.volser, 3);
}

TEST_F(VolumeIndexTest, ReadingAfterAnAppendStaysInOrder) {
  add(1);
  add(2);
  int32_t pos = 0;
  VOLINDX v;
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadFirst, pos, v), 0);
  add(3);
  pos = 2;  // skip ahead from record 1 to record 3
  // The last record read is 1 and the append went to the end of the file. ReadNext has to go by
  // pos instead: carrying on after record 1 would give volume 2, and reading from the end would
  // give nothing.
  ASSERT_EQ(IOMV(cat, svc, RecordOp::ReadNext, pos, v), 0);
  EXPECT_EQ(v.volser, 3);
}

TEST_F(VolumeIndexTest, DamagedFilesStopTheProgram) {
  struct Case {
    std::string content;
    std::string message;
  };
  // One case for each way a record can fail: a length above 12 (0x14 is 20), a length field cut
  // after one byte, and a valid length of 12 with only two body bytes behind it.
  const Case cases[] = {
      {std::string("\x14\x00", 2) + std::string(20, 'V'),
       "RVR-Damaged volume index, record length 20 larger than 12"},
      {std::string("\x0C", 1), "RVR-Incorrect length, expected 2, received 1"},
      {std::string("\x0C\x00\x01\x00", 4), "RVR-Incorrect length, expected 12, received 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_EQ(close_catalog(cat, svc), 0);
    put("BRMVOLIX.DAT", c.content);
    open();
    // The reporter is shared by all cases, so earlier messages must go before the exact comparison
    // below.
    rep.lines.clear();
    int32_t pos = 0;
    VOLINDX v;
    v.volser = 1;
    // FindKey reads from the front and so meets the damage in the first record. The program is
    // expected to end with status 8 and leave the file as it was.
    EXPECT_EQ(exit_status_of([&] { (void)IOMV(cat, svc, RecordOp::FindKey, pos, v); }), 8);
    EXPECT_EQ(rep.lines, std::vector<std::string>{c.message});
    EXPECT_EQ(index(), c.content);
  }
}

TEST_F(VolumeIndexTest, WriteFailuresStopTheProgram) {
  ASSERT_EQ(close_catalog(cat, svc), 0);
  dos::MemoryDrive& a = t.mount_memory('A');
  ASSERT_EQ(open_catalog(cat, svc, "A:\\"), 0);
  add(1);
  // Protection comes on only after the open and the first append, which both need to write. DOS
  // error 19 is the write-protect error.
  a.set_write_protected(true);
  int32_t pos = 0;
  VOLINDX v = volume(2);
  EXPECT_EQ(exit_status_of([&] { (void)IOMV(cat, svc, RecordOp::Append, pos, v); }), 8);
  // Volume 1 is on the disk, so this call gets as far as writing. Its message says "updating"
  // where the append says "writing", and both lines stay in the reporter for the final check.
  VOLINDX u = volume(1, 0);
  EXPECT_EQ(exit_status_of([&] { (void)IOMV(cat, svc, RecordOp::Rewrite, pos, u); }), 8);
  EXPECT_EQ(rep.lines,
            (std::vector<std::string>{"IOMV-Error 19 writing vol index file... [DOS 19]",
                                      "IOMV-Error 19 updating vol index file... [DOS 19]"}));
}

}  // namespace
}  // namespace catalog
