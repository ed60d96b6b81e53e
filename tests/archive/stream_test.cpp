/*
 * Checks the buffered streams that archive data is read and written through, on a diskette held in
 * memory. Written bytes gather in the stream's buffer and leave in whole blocks, as far as the
 * drive's room allows; a write of length zero or a close sends the rest. A StreamState goes along
 * with the calls and carries the space left on the volume and the abort flag. Disk errors are
 * stored in the stream, and a close that cannot get rid of waiting bytes fails and keeps the
 * stream, so the caller must retry or discard them first.
 */
#include "archive/stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/report.h"
#include "support/reporter.h"
#include "support/temp_dos.h"

namespace {

using namespace archive;

using brim_test::RecordingReporter;

// The term i / 251 breaks the period of 256 that i * 7 has on its own. Without it the bytes at 0
// and 2048 would be equal, and a block read from or written to the wrong place could pass
// unnoticed; with it they are 0 and 8.
std::vector<uint8_t> pattern_bytes(size_t n, uint8_t salt = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + salt + i / 251);
  return v;
}

class StreamTest : public ::testing::Test {
 protected:
  // The drive reference is bound to something t owns, so t has to stay declared before a: members
  // are initialised in the order of their declaration.
  StreamTest() : a(t.mount_memory('A')) {}

  // Writes through the DOS layer and not through a stream, so the data a test starts from does not
  // depend on the code it checks.
  void make_file(const std::string& name, const std::vector<uint8_t>& data) {
    int h;
    ASSERT_EQ(t.dos.create(name, 0, h), 0);
    uint32_t written = 0;
    ASSERT_EQ(t.dos.write(h, data.data(), uint32_t(data.size()), written), 0);
    ASSERT_EQ(written, data.size());
    ASSERT_EQ(t.dos.close(h), 0);
  }

  brim_test::TempDos t;
  dos::MemoryDrive& a;
  StreamState st;
  RecordingReporter rep;
};

TEST_F(StreamTest, BlockSizeIsCutToMultiplesOf2048) {
  make_file("A:\\ARCHIVE.DAT", {1, 2, 3});
  // The size wanted is rounded down to a multiple of 2048: 5000 gives 4096 and 65535 gives 31 *
  // 2048 = 63488. Anything below one multiple, 0 included, selects the default of 14336, which is
  // 7 * 2048.
  const std::pair<unsigned, unsigned> cases[] = {
      {0, 14336}, {2047, 14336}, {2048, 2048}, {5000, 4096}, {65535, 63488}};
  for (auto [wanted, got] : cases) {
    Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "rb", wanted);
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(pf->blksize, got) << wanted;
    EXPECT_EQ(pclose(pf), 0);
  }
}

TEST_F(StreamTest, TextModeEndsTheProgramWithStatus8) {
  // The file exists, so the exit can come from the mode alone and not from a failed open.
  make_file("A:\\ARCHIVE.DAT", {1});
  for (const char* mode : {"rt", "wt"}) {
    try {
      (void)popen(t.dos, st, "A:\\ARCHIVE.DAT", mode, 0);
      ADD_FAILURE() << mode << " did not end the program";
    } catch (const base::ProgramExit& e) {
      EXPECT_EQ(e.status, 8);
      EXPECT_EQ(e.console_text, "popen err - rb or wb\n");
    }
  }
}

// "rb+" updates an existing file and does not create one. "wb" would create it, but fails here
// because there is no drive Q.
TEST_F(StreamTest, MissingFileGivesNull) {
  EXPECT_EQ(popen(t.dos, st, "A:\\NONE.DAT", "rb", 0), nullptr);
  EXPECT_EQ(popen(t.dos, st, "A:\\NONE.DAT", "rb+", 0), nullptr);
  EXPECT_EQ(popen(t.dos, st, "Q:\\NONE.DAT", "wb", 0), nullptr);
}

TEST_F(StreamTest, CapacityCountsFreeSpaceAndTheClustersTheFileHolds) {
  a.set_geometry(2, 512, 4);             // 1024-byte clusters, four of them
  make_file("A:\\ARCHIVE.DAT", {0x55});  // holds one: 3072 bytes free
  // An impossible value beforehand shows that opening for writing sets ARCSPACE itself. The
  // capacity is 3072 free bytes plus the 1024 of the cluster the file already holds, since
  // rewriting the file can use that one again.
  st.ARCSPACE = -99;
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "rb+", 16384);
  ASSERT_NE(pf, nullptr);
  EXPECT_EQ(pf->mode, 'w');
  EXPECT_EQ(pf->capacity, 4096);
  EXPECT_EQ(pf->room, 4096);
  EXPECT_EQ(st.ARCSPACE, 4096);
  // Origin 2 counts from the end of the file. Room is capacity less position, so standing after
  // the one existing byte leaves 4095.
  ASSERT_EQ(pseek(st, pf.get(), 0, 2), 0);
  EXPECT_EQ(pf->room, 4095);
  EXPECT_EQ(st.ARCSPACE, 4095);
  EXPECT_EQ(ptell(pf.get()), 1);
  EXPECT_EQ(pclose(pf), 0);

  // "wb" of a 1500-byte file: its two clusters count as well.
  a.set_geometry(2, 512, 10);
  make_file("A:\\BIG.DAT", std::vector<uint8_t>(1500, 1));
  // used: ARCHIVE.DAT 1 + BIG.DAT 2 clusters; free 7
  pf = popen(t.dos, st, "A:\\BIG.DAT", "wb", 0);
  ASSERT_NE(pf, nullptr);
  EXPECT_EQ(pf->capacity, 7 * 1024 + 2048);
  EXPECT_EQ(st.ARCSPACE, 7 * 1024 + 2048);
  EXPECT_EQ(pclose(pf), 0);

  // A read stream leaves ARCSPACE alone.
  st.ARCSPACE = 123;
  pf = popen(t.dos, st, "A:\\BIG.DAT", "rb", 0);
  ASSERT_NE(pf, nullptr);
  EXPECT_EQ(pf->capacity, 0);
  EXPECT_EQ(st.ARCSPACE, 123);
  EXPECT_EQ(pclose(pf), 0);
}

// Asking for 32768 bytes is refused with -1, whereas a null stream moves nothing and returns 0.
// Both are reported; a length of zero is an ordinary empty read and adds no line, hence three
// lines for four calls.
TEST_F(StreamTest, ReadArgumentChecks) {
  make_file("A:\\ARCHIVE.DAT", {1, 2, 3});
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "rb", 0);
  ASSERT_NE(pf, nullptr);
  std::vector<uint8_t> buf(40000);
  EXPECT_EQ(pread(st, rep, buf.data(), 32768, pf.get()), -1);
  EXPECT_EQ(pread(st, rep, buf.data(), 0, pf.get()), 0);
  EXPECT_EQ(pread(st, rep, buf.data(), 10, nullptr), 0);
  EXPECT_EQ(pwrite(st, rep, buf.data(), 10, nullptr), 0);
  EXPECT_EQ(rep.lines,
            (std::vector<std::string>{"Err > 32K", "err pf == NULL (pread)", "Err pf == NULL"}));
  EXPECT_EQ(pclose(pf), 0);
}

TEST_F(StreamTest, ReadsAcrossBlocksAndStopsAtEndOfFile) {
  auto data = pattern_bytes(5000);
  make_file("A:\\ARCHIVE.DAT", data);
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "rb", 2048);
  ASSERT_NE(pf, nullptr);
  std::vector<uint8_t> got(6000);
  // With blocks of 2048 this read needs a second block, and the position must count the bytes
  // handed out, not those fetched into the buffer.
  EXPECT_EQ(pread(st, rep, got.data(), 3000, pf.get()), 3000);
  EXPECT_EQ(ptell(pf.get()), 3000);
  EXPECT_EQ(pread(st, rep, got.data() + 3000, 3000, pf.get()), 2000);  // short only at the end
  got.resize(5000);
  EXPECT_EQ(got, data);
  EXPECT_EQ(ptell(pf.get()), 5000);
  uint8_t b;
  EXPECT_EQ(pread(st, rep, &b, 1, pf.get()), 0);
  EXPECT_EQ(ptell(pf.get()), 5000);
  EXPECT_EQ(pclose(pf), 0);
}

TEST_F(StreamTest, ReadSeeksAreLazyAndServedFromTheBuffer) {
  auto data = pattern_bytes(10000);
  make_file("A:\\ARCHIVE.DAT", data);
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "rb", 4096);
  ASSERT_NE(pf, nullptr);
  uint8_t b[4];
  ASSERT_EQ(pread(st, rep, b, 4, pf.get()), 4);  // buffer now holds 0..4095

  // Change the file behind the stream's back: what comes from the buffer
  // shows the old bytes, what comes from the disk the new ones.
  int h;
  ASSERT_EQ(t.dos.open("A:\\ARCHIVE.DAT", dos::OpenMode::ReadWrite, h), 0);
  std::vector<uint8_t> ff(10000, 0xFF);
  uint32_t w;
  ASSERT_EQ(t.dos.write(h, ff.data(), 10000, w), 0);
  ASSERT_EQ(t.dos.close(h), 0);

  // The old bytes expected at 3000 and 3021 are 19 and 167, so they cannot be confused with the
  // 0xFF now on disk.
  ASSERT_EQ(pseek(st, pf.get(), 3000, 0), 0);
  EXPECT_EQ(ptell(pf.get()), 3000);  // pending, nothing read yet
  ASSERT_EQ(pread(st, rep, b, 1, pf.get()), 1);
  EXPECT_EQ(b[0], data[3000]);  // from the buffer
  // Origin 1 counts from the current position. The read left it at 3001, and the two seeks add up
  // to 3021 although nothing is read between them.
  ASSERT_EQ(pseek(st, pf.get(), 10, 1), 0);
  ASSERT_EQ(pseek(st, pf.get(), 10, 1), 0);  // relative to the pending position
  EXPECT_EQ(ptell(pf.get()), 3021);
  ASSERT_EQ(pread(st, rep, b, 1, pf.get()), 1);
  EXPECT_EQ(b[0], data[3021]);
  // Position 5000 lies outside the buffered 0 to 4095, so this read has to go to the disk.
  ASSERT_EQ(pseek(st, pf.get(), 5000, 0), 0);
  ASSERT_EQ(pread(st, rep, b, 1, pf.get()), 1);
  EXPECT_EQ(b[0], 0xFF);  // repositioned: read from the disk
  EXPECT_EQ(ptell(pf.get()), 5001);
  ASSERT_EQ(pseek(st, pf.get(), -2, 2), 0);
  EXPECT_EQ(ptell(pf.get()), 9998);
  EXPECT_EQ(pread(st, rep, b, 4, pf.get()), 2);
  EXPECT_EQ(pclose(pf), 0);
}

TEST_F(StreamTest, WritesWholeBlocksAndCountsArcspace) {
  std::vector<std::pair<char, int32_t>> gauge;
  // The gauge is told the drive and the new ARCSPACE after a write that takes bytes. The flush of
  // length zero takes none, so two entries are expected from three calls.
  st.volume_gauge = [&](char d, int32_t s) { gauge.emplace_back(d, s); };
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "wb", 2048);
  ASSERT_NE(pf, nullptr);
  int32_t start = st.ARCSPACE;
  EXPECT_EQ(start, 2847 * 512);  // the double's default geometry, empty
  auto data = pattern_bytes(5000, 3);
  EXPECT_EQ(pwrite(st, rep, data.data(), 3000, pf.get()), 3000);
  // ARCSPACE drops by what the stream has accepted, not by what has reached the disk: 3000 are
  // counted while 952 still wait in the buffer.
  EXPECT_EQ(st.ARCSPACE, start - 3000);
  EXPECT_EQ(a.contents("\\ARCHIVE.DAT").size(), 2048u);  // one whole block went out
  EXPECT_EQ(ptell(pf.get()), 3000);
  EXPECT_EQ(pwrite(st, rep, data.data() + 3000, 2000, pf.get()), 2000);
  EXPECT_EQ(pwrite(st, rep, nullptr, 0, pf.get()), 0);  // flush
  EXPECT_EQ(a.contents("\\ARCHIVE.DAT"), data);
  EXPECT_EQ(pf->room, start - 5000);
  EXPECT_EQ(gauge,
            (std::vector<std::pair<char, int32_t>>{{'A', start - 3000}, {'A', start - 5000}}));

  // Rewrite in the middle: the seek sets room and ARCSPACE from capacity.
  ASSERT_EQ(pseek(st, pf.get(), 100, 0), 0);
  EXPECT_EQ(st.ARCSPACE, start - 100);
  EXPECT_EQ(pwrite(st, rep, "XY", 2, pf.get()), 2);
  // The two bytes are still buffered here and reach the file through the close, which leaves the
  // bytes around them as they were.
  EXPECT_EQ(pclose(pf), 0);
  data[100] = 'X';
  data[101] = 'Y';
  EXPECT_EQ(a.contents("\\ARCHIVE.DAT"), data);
}

TEST_F(StreamTest, NeverWritesPastTheRoomOfTheDrive) {
  a.set_geometry(1, 512, 4);  // 2048 bytes in all
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "wb", 4096);
  ASSERT_NE(pf, nullptr);
  ASSERT_EQ(pf->capacity, 2048);
  auto data = pattern_bytes(4096);
  // The buffer fills, and the flush writes exactly the room.
  EXPECT_EQ(pwrite(st, rep, data.data(), 4096, pf.get()), 4096);
  EXPECT_EQ(pf->error, 0);
  EXPECT_EQ(a.contents("\\ARCHIVE.DAT").size(), 2048u);
  EXPECT_EQ(pf->room, 0);
  EXPECT_EQ(pf->filled, 2048);
  EXPECT_EQ(st.ARCSPACE, 2048 - 4096);
  // Further bytes only fill the buffer: once it is full a write takes
  // nothing, and a flush writes nothing.
  EXPECT_EQ(pwrite(st, rep, data.data(), 3000, pf.get()), 2048);
  EXPECT_EQ(pwrite(st, rep, data.data(), 10, pf.get()), 0);
  EXPECT_EQ(pwrite(st, rep, nullptr, 0, pf.get()), 0);
  EXPECT_EQ(pf->filled, 4096);
  EXPECT_EQ(pf->error, 0);
  EXPECT_EQ(a.contents("\\ARCHIVE.DAT"), std::vector<uint8_t>(data.begin(), data.begin() + 2048));
  // Closing would lose the waiting bytes: it says so and keeps the stream.
  EXPECT_EQ(pclose(pf), -2);
  // A seek would have to empty the buffer first, which is impossible without room, so it is
  // refused as well.
  EXPECT_EQ(pseek(st, pf.get(), 0, 0), -1);
  pf->filled = pf->bufoff = 0;  // the caller gives up on those bytes
  EXPECT_EQ(pclose(pf), 0);
}

TEST_F(StreamTest, DosWriteErrorIsStoredNotReported) {
  Stream pf = popen(t.dos, st, "A:\\ARCHIVE.DAT", "wb", 2048);
  ASSERT_NE(pf, nullptr);
  a.set_write_protected(true);  // the default critical hook fails the call
  auto data = pattern_bytes(2048);
  // The result 0 does not mean that the bytes were dropped. The block stays in the buffer, and
  // once the protection is off the second close writes it, one time, as the final comparison
  // shows.
  EXPECT_EQ(pwrite(st, rep, data.data(), 2048, pf.get()), 0);
  EXPECT_EQ(pf->error, dos::kWriteProtect);
  EXPECT_TRUE(rep.lines.empty());
  EXPECT_EQ(pclose(pf), -2);
  a.set_write_protected(false);
  EXPECT_EQ(pclose(pf), 0);
  EXPECT_EQ(a.contents("\\ARCHIVE.DAT"), data);
}

// With io_abort set both calls return 0 before touching anything: no block is fetched, and
// positions, buffers and ARCSPACE stay as they were. Clearing the flag is enough for the same
// streams to carry on from where they stood.
TEST_F(StreamTest, AbortFlagStopsReadsAndWritesUntouched) {
  make_file("A:\\IN.DAT", pattern_bytes(100));
  Stream in = popen(t.dos, st, "A:\\IN.DAT", "rb", 0);
  Stream out = popen(t.dos, st, "A:\\OUT.DAT", "wb", 0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  int32_t space = st.ARCSPACE;
  st.io_abort = 1;
  uint8_t b[10] = {};
  EXPECT_EQ(pread(st, rep, b, 10, in.get()), 0);
  EXPECT_EQ(pwrite(st, rep, b, 10, out.get()), 0);
  EXPECT_EQ(ptell(in.get()), 0);
  EXPECT_EQ(ptell(out.get()), 0);
  EXPECT_EQ(st.ARCSPACE, space);
  EXPECT_EQ(in->filled, 0);
  EXPECT_EQ(out->filled, 0);
  st.io_abort = 0;
  EXPECT_EQ(pread(st, rep, b, 10, in.get()), 10);
  EXPECT_EQ(pclose(in), 0);
  EXPECT_EQ(pclose(out), 0);
}

}  // namespace
