// Compressing ahead: the reads through the large buffer, what a worker
// hands back, and a file that changes after it was compressed.
#include "archive/ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "dcl/dcl.h"
#include "dos/dos.h"
#include "dos/host_file.h"
#include "support/files.h"
#include "support/kit_strings.h"

namespace {

struct Source {
  std::string data;
  size_t at = 0;
  size_t fail_at = SIZE_MAX;  // a fill reaching this offset fails
  int fills = 0;
};
int fill(void* source, uint8_t* buf, uint32_t count, uint32_t& got) {
  Source& s = *static_cast<Source*>(source);
  ++s.fills;
  got = 0;
  if (s.at + count > s.fail_at) return dos::kReadFault;
  got = uint32_t(std::min<size_t>(count, s.data.size() - s.at));
  std::memcpy(buf, s.data.data() + s.at, got);
  s.at += got;
  return 0;
}

std::string text(size_t n, unsigned salt) {
  std::mt19937 g(salt);
  std::string s;
  while (s.size() < n) s += "record " + std::to_string(g() % 5000) + " of the ledger\r\n";
  return s.substr(0, n);
}

std::string expand(const std::vector<uint8_t>& packed) {
  std::string out;
  size_t at = 0;
  std::vector<uint8_t> work(dcl::kWorkSize);
  const int rc = dcl::explode(
      [&](uint8_t* b, unsigned* size) {
        const unsigned n = unsigned(std::min<size_t>(*size, packed.size() - at));
        std::memcpy(b, packed.data() + at, n);
        at += n;
        return n;
      },
      [&](uint8_t* b, unsigned* size) { out.append(reinterpret_cast<char*>(b), *size); },
      work.data());
  EXPECT_EQ(rc, dcl::kOk);
  return out;
}

TEST(ReadAhead, GivesWhatAskedInFewLargeFillsAndStopsAtTheLimit) {
  Source s{text(700000, 1)};
  archive::ReadAhead r(fill, &s, 600001);
  std::string got;
  std::vector<uint8_t> buf(4096);
  for (;;) {
    uint32_t n = 0;
    ASSERT_EQ(r.read(buf.data(), 4096, n), 0);
    got.append(reinterpret_cast<char*>(buf.data()), n);
    if (n < 4096) break;
  }
  EXPECT_EQ(got, s.data.substr(0, 600001));
  EXPECT_EQ(s.fills, 3);     // 256 KB each, the last one short
  EXPECT_EQ(s.at, 600001u);  // nothing read past the limit

  // A file that ends before the limit gives a short read, then nothing.
  Source small{"abcdef"};
  archive::ReadAhead r2(fill, &small, 100);
  uint32_t n = 0;
  ASSERT_EQ(r2.read(buf.data(), 4, n), 0);
  EXPECT_EQ(n, 4u);
  ASSERT_EQ(r2.read(buf.data(), 4, n), 0);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(r2.read(buf.data(), 4, n), 0);
  EXPECT_EQ(n, 0u);

  // A failed fill gives its DOS code and no bytes.
  Source bad{text(300000, 2)};
  bad.fail_at = 200000;
  archive::ReadAhead r3(fill, &bad, 300000);
  ASSERT_EQ(r3.read(buf.data(), 4096, n), dos::kReadFault);
  EXPECT_EQ(n, 0u);
}

TEST(CompressAhead, AWorkerGivesTheKitsCallsAndBytesOfTheFile) {
  brim_test::TempDir dir;
  const std::string path = dir.path() + "/LEDGER.TXT";
  const std::string data = text(150000, 3);
  brim_test::write_file(path, data);
  archive::CompressAhead ahead(3);
  ASSERT_TRUE(ahead.enabled());
  ASSERT_TRUE(ahead.has_room(uint32_t(data.size())));
  EXPECT_FALSE(ahead.has_room(archive::CompressAhead::kLargestFile + 1));
  ahead.queue(4, path, uint32_t(data.size()), '2');
  EXPECT_TRUE(ahead.queued(4));
  auto p = ahead.take(4, path, uint32_t(data.size()), '2');
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->usable);
  EXPECT_TRUE(p->still_current());
  EXPECT_EQ(expand(p->out), data);
  EXPECT_EQ(p->check, dcl::check_value(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  uint64_t read = 0, written = 0;
  for (const auto& step : p->steps) {
    ASSERT_NE(step.call, archive::Prepared::Call::ReadError);
    (step.call == archive::Prepared::Call::Read ? read : written) += step.count;
  }
  EXPECT_EQ(read, data.size());
  EXPECT_EQ(written, p->out.size());
  EXPECT_FALSE(ahead.queued(4));

  // Another program writes the file afterwards: the result is not current.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  brim_test::write_file(path, text(150000, 4));
  EXPECT_FALSE(p->still_current());
}

// Data that compressed would be larger than it is comes back as the
// file's own bytes, in the calls a stored member's transfer makes: reads of
// 30,000 bytes, each written as read, and a last write of what the last
// read gave (0 after a read that ended the file exactly).
TEST(CompressAhead, AFileThatWouldGrowComesBackAsItsBytesToStore) {
  using Call = archive::Prepared::Call;
  using Steps = std::vector<std::pair<Call, uint32_t>>;
  struct Case {
    size_t size;
    Steps want;
  };
  const Case cases[] = {
      {70000,
       {{Call::Read, 30000},
        {Call::Write, 30000},
        {Call::Read, 30000},
        {Call::Write, 30000},
        {Call::Read, 10000},
        {Call::Write, 10000}}},
      {60000,
       {{Call::Read, 30000},
        {Call::Write, 30000},
        {Call::Read, 30000},
        {Call::Write, 30000},
        {Call::Write, 0}}},
      {7, {{Call::Read, 7}, {Call::Write, 7}}},
  };
  brim_test::TempDir dir;
  archive::CompressAhead ahead(2);
  int index = 0;
  for (const Case& c : cases) {
    std::mt19937 g(unsigned(c.size));
    std::string data(c.size, '\0');
    for (char& ch : data) ch = char(g());
    const std::string path = dir.path() + "/R" + std::to_string(index) + ".BIN";
    brim_test::write_file(path, data);
    ahead.queue(index, path, uint32_t(c.size), '1');
    auto p = ahead.take(index, path, uint32_t(c.size), '1');
    ++index;
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_TRUE(p->stored);
    EXPECT_TRUE(p->still_current());
    EXPECT_TRUE(std::string(p->out.begin(), p->out.end()) == data) << c.size;
    EXPECT_EQ(p->check,
              dcl::check_value(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    Steps got;
    for (const auto& step : p->steps) got.emplace_back(step.call, step.count);
    EXPECT_EQ(got, c.want) << c.size;
  }
  // Text compresses: kept compressed.
  const std::string path = dir.path() + "/T.TXT";
  brim_test::write_file(path, text(70000, 9));
  ahead.queue(9, path, 70000, '1');
  auto p = ahead.take(9, path, 70000, '1');
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->stored);
  EXPECT_EQ(expand(p->out), text(70000, 9));
}

TEST(CompressAhead, WhatCannotBeUsedComesBackAsNothing) {
  brim_test::TempDir dir;
  const std::string path = dir.path() + "/A.TXT";
  brim_test::write_file(path, text(5000, 5));
  archive::CompressAhead ahead(2);
  ahead.queue(1, dir.path() + "/MISSING.TXT", 100, '1');
  EXPECT_EQ(ahead.take(1, dir.path() + "/MISSING.TXT", 100, '1'), nullptr);
  ahead.queue(2, path, 5000, '1');
  EXPECT_EQ(ahead.take(2, path, 5000, '3'), nullptr);  // asked with another type
  EXPECT_EQ(ahead.take(3, path, 5000, '1'), nullptr);  // never queued
  // Files passed over are dropped with the one taken.
  ahead.queue(5, path, 5000, '1');
  ahead.queue(6, path, 5000, '1');
  ahead.queue(7, path, 5000, '1');
  EXPECT_NE(ahead.take(6, path, 5000, '1'), nullptr);
  EXPECT_FALSE(ahead.queued(5));
  EXPECT_TRUE(ahead.queued(7));
  // One worker or none: nothing is compressed ahead.
  archive::CompressAhead serial(1);
  EXPECT_FALSE(serial.enabled());
  EXPECT_FALSE(serial.has_room(10));
}

}  // namespace

namespace {

// A large file on the workers in pieces: the kit's own stream, every byte
// counted once, the check value of the file; a file that is not the one
// opened is seen as changed, and a stop ends the work early.
TEST(CompressAhead, PiecesOfALargeFileJoinToTheKitsStream) {
  brim_test::TempDir dir;
  const std::string path = dir.path() + "/BIG.DAT";
  std::string data = text(2500000, 7);
  std::mt19937 g(8);
  for (int i = 0; i < 900000; ++i) data += char(g());
  data += std::string(700000, 'z');
  brim_test::write_file(path, data);
  dos::HostStamp stamp;
  ASSERT_TRUE(dos::host_stamp(path, stamp));
  archive::CompressAhead ahead(4);
  std::string out;
  uint64_t read = 0;
  auto run = [&](const dos::HostStamp& as_opened, const std::function<bool()>& stop) {
    out.clear();
    read = 0;
    return ahead.compress_in_pieces(
        path, as_opened, uint32_t(data.size()), '1',
        [&](const uint8_t* b, size_t n) { out.append(reinterpret_cast<const char*>(b), n); },
        [&](uint32_t n) {
          read += n;
          EXPECT_LE(read, data.size());
        },
        stop);
  };
  archive::PiecesOutcome done = run(stamp, [] { return false; });
  EXPECT_EQ(done.read_error, 0);
  EXPECT_FALSE(done.changed);
  EXPECT_TRUE(out == brim_test::imploded(data, 4096));
  EXPECT_EQ(read, data.size());
  EXPECT_EQ(done.check,
            dcl::check_value(reinterpret_cast<const uint8_t*>(data.data()), data.size()));

  dos::HostStamp other = stamp;
  other.mtime_ns += 1;
  EXPECT_TRUE(run(other, [] { return false; }).changed);
  EXPECT_LT(read, data.size());

  int calls = 0;
  archive::PiecesOutcome stopped = run(stamp, [&] { return ++calls == 2; });
  EXPECT_FALSE(stopped.changed);
  EXPECT_LT(read, data.size());
  EXPECT_LT(out.size(), brim_test::imploded(data, 4096).size());
}

}  // namespace
