// A volume reuses a file's cluster chain from one read or write to the next.
// After every kind of change to the FAT under the file, reads in pieces must
// give what a volume mounted afresh for each piece gives: the same bytes,
// counts and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/diskette/fat12.h"
#include "dos/errors.h"

namespace {

namespace fat12 = dos::fat12;

// Holds the diskette as one flat image, sector n starting at n * kSectorSize. Neither method
// checks bounds or grows the vector, so bytes must have its full size before a volume uses it.
// Both return 0, so an error met in these tests comes from the volume's own reading of the chain.
struct MemorySectors : fat12::Sectors {
  std::vector<uint8_t> bytes;
  int read(uint32_t first, uint32_t count, uint8_t* buf) override {
    std::memcpy(buf, &bytes[size_t(first) * fat12::kSectorSize],
                size_t(count) * fat12::kSectorSize);
    return 0;
  }
  int write(uint32_t first, uint32_t count, const uint8_t* buf) override {
    std::memcpy(&bytes[size_t(first) * fat12::kSectorSize], buf,
                size_t(count) * fat12::kSectorSize);
    return 0;
  }
};

// The term i * 7 repeats every 256 bytes, so by itself it would make all 512-byte sectors alike.
// Adding i >> 9 tells them apart: with salt 1, byte 0 is 31 and byte 512 is 32. The salt separates
// one file's data from another's.
std::vector<uint8_t> pattern(size_t n, unsigned salt) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + salt * 31 + (i >> 9));
  return v;
}

// What reading a file in 1000-byte pieces gives, piece by piece.
struct Reads {
  // One result code per piece, in step with got. The bytes hold 1000 per piece, including filler
  // the read left alone, so a comparison also covers what lies beyond the count.
  std::vector<int> rc;
  std::vector<uint32_t> got;
  std::vector<uint8_t> bytes;
  bool operator==(const Reads&) const = default;
};

// Public, as the cases below change the volume from outside.
struct FatChain : testing::Test {
  // A diskette holding x_, 5000 bytes in ten clusters.
  void start() {
    // One fixture serves the whole table of cases, so each start() has to drop the nodes and
    // volume of the case before.
    x_ = y_ = fat12::Node{};
    const auto* g = fat12::geometry_by_name("1.44M");
    io_.bytes = fat12::make_system_area(*g, 1);
    // The system area is only the beginning of the image. The resize adds zeroed space for the
    // file data, which MemorySectors needs in place before the first write.
    io_.bytes.resize(g->bytes());
    ASSERT_EQ(0, fat12::check_boot_sector(io_.bytes.data(), g->total_sectors, layout_));
    vol_ = std::make_unique<fat12::Volume>(io_, layout_);
    ASSERT_EQ(0, vol_->load_fat());
    put(x_, 0, pattern(5000, 1));
  }

  void put(fat12::Node& n, uint32_t pos, const std::vector<uint8_t>& data) {
    uint32_t written = 0;
    ASSERT_EQ(0, vol_->write(n, pos, data.data(), uint32_t(data.size()), written));
    ASSERT_EQ(data.size(), written);
  }

  static Reads read_pieces(const fat12::Node& n, const std::function<fat12::Volume&()>& volume) {
    Reads r;
    // Going 1000 past the size adds a piece at or beyond the end of the file. For 5000 bytes the
    // positions are 0 to 5000, six pieces, the last starting exactly at the end.
    for (uint32_t pos = 0; pos < n.size + 1000; pos += 1000) {
      std::vector<uint8_t> buf(1000, 0xEE);
      uint32_t got = 0;
      r.rc.push_back(volume().read(n, pos, buf.data(), 1000, got));
      r.got.push_back(got);
      r.bytes.insert(r.bytes.end(), buf.begin(), buf.end());
    }
    return r;
  }

  Reads kept() {
    return read_pieces(x_, [this]() -> fat12::Volume& { return *vol_; });
  }

  // A volume mounted afresh for every piece, from the FAT as it stands.
  Reads fresh() {
    // The fresh volumes load their FAT from io_, so vol_ must write its changes there first.
    EXPECT_EQ(0, vol_->flush_fat());
    // Declared outside the lambda because the returned reference must stay valid while the piece
    // is read. The next piece replaces the volume.
    std::unique_ptr<fat12::Volume> v;
    return read_pieces(x_, [&]() -> fat12::Volume& {
      v = std::make_unique<fat12::Volume>(io_, layout_);
      EXPECT_EQ(0, v->load_fat());
      return *v;
    });
  }

  uint16_t cluster_of_x(size_t i) {
    std::vector<uint16_t> ch;
    EXPECT_EQ(0, vol_->chain(x_.first, ch));
    // An index past the end of the chain throws instead of giving a stray cluster number.
    return ch.at(i);
  }

  MemorySectors io_;
  fat12::Layout layout_;
  std::unique_ptr<fat12::Volume> vol_;
  fat12::Node x_, y_;
};

TEST_F(FatChain, ReadsAfterTheFatChangedUnderTheFileMatchAFreshVolume) {
  struct Case {
    const char* what;
    std::function<void(FatChain&)> change;
    int error;  // what some piece meets, 0 when none
  } cases[] = {
      {"another file grown and freed",
       [](FatChain& t) {
         t.put(t.y_, 0, pattern(3000, 2));
         t.put(t.y_, 3000, pattern(2000, 3));
         EXPECT_EQ(0, t.vol_->free_chain(t.y_.first));
       },
       0},
      {"the same file extended piece by piece",
       [](FatChain& t) {
         // Six writes, at 5000, 5700 and so on to 8500, leave the file 9200 bytes long.
         for (uint32_t at = 5000; at < 9000; at += 700) t.put(t.x_, at, pattern(700, at));
       },
       0},
      {"truncated, its clusters taken by another file, then extended with zeros",
       [](FatChain& t) {
         // 700 bytes keep two of the ten clusters. The 9000 bytes of y_ need eighteen, and growing
         // x_ to 6000 then needs ten more for itself.
         EXPECT_EQ(0, t.vol_->resize(t.x_, 700));
         t.put(t.y_, 0, pattern(9000, 4));
         EXPECT_EQ(0, t.vol_->resize(t.x_, 6000));
       },
       0},
      {"truncated to nothing and written again",
       [](FatChain& t) {
         EXPECT_EQ(0, t.vol_->resize(t.x_, 0));
         t.put(t.y_, 0, pattern(1500, 5));
         t.put(t.x_, 0, pattern(4200, 6));
       },
       0},
      {"a size short of the chain: the clusters past it go back when written",
       [](FatChain& t) {
         // Lowers the size alone: the chain still has ten clusters where 700 bytes need two.
         t.x_.size = 700;
         t.put(t.x_, 700, pattern(100, 10));
         t.put(t.x_, 800, pattern(3000, 11));
       },
       0},
      {"a link moved to another file's clusters",
       [](FatChain& t) {
         t.put(t.y_, 0, pattern(3000, 7));
         std::vector<uint16_t> y;
         EXPECT_EQ(0, t.vol_->chain(t.y_.first, y));
         // Four clusters of x_ are followed by the last five of the six in y_. Nine hold 4608
         // bytes, short of the 5000 in the size, so the piece at 4000 meets the error.
         t.vol_->fat_set(t.cluster_of_x(3), y.at(1));  // nine clusters now
       },
       dos::kInvalidData},
      {"a link out of range", [](FatChain& t) { t.vol_->fat_set(t.cluster_of_x(4), 1); },
       dos::kInvalidData},
      // The loop is followed as far as the file's size reaches.
      {"a link back to the first cluster",
       [](FatChain& t) { t.vol_->fat_set(t.cluster_of_x(6), t.x_.first); }, 0},
      {"a chain ending early", [](FatChain& t) { t.vol_->fat_set(t.cluster_of_x(2), 0xFFF); },
       dos::kInvalidData},
      {"the FAT loaded again after another volume relinked the file",
       [](FatChain& t) {
         // The fresh() call made before the change has flushed vol_'s FAT, so this volume loads
         // the chain of x_ as it stands.
         fat12::Volume other(t.io_, t.layout_);
         EXPECT_EQ(0, other.load_fat());
         fat12::Node z;
         uint32_t written = 0;
         auto data = pattern(2000, 8);
         EXPECT_EQ(0, other.write(z, 0, data.data(), 2000, written));
         other.fat_set(t.cluster_of_x(1), z.first);
         EXPECT_EQ(0, other.flush_fat());
         EXPECT_EQ(0, t.vol_->load_fat());  // six clusters now
       },
       dos::kInvalidData},
      {"a copy of the FAT put back over a truncation",
       [](FatChain& t) {
         auto copy = t.vol_->fat_copy();
         // A copy is truncated, so x_ keeps its 5000-byte size and matches the chain again once
         // the FAT is put back. The write to y_ may land on its old clusters; that does no harm,
         // as the result is compared with a fresh volume and not with the earlier bytes.
         fat12::Node shorter = t.x_;
         EXPECT_EQ(0, t.vol_->resize(shorter, 1200));
         t.put(t.y_, 0, pattern(6000, 9));
         t.vol_->restore_fat(copy, true);
       },
       0},
      {"a copy of the FAT put back after the changed chain was read",
       [](FatChain& t) {
         auto copy = t.vol_->fat_copy();
         t.vol_->fat_set(t.cluster_of_x(2), 0xFFF);
         uint8_t byte = 0;
         uint32_t got = 0;
         // Offset 4000 lies in the eighth cluster, but the chain now stops after three. This read
         // makes vol_ follow the changed chain before the copy returns.
         EXPECT_EQ(dos::kInvalidData, t.vol_->read(t.x_, 4000, &byte, 1, got));
         t.vol_->restore_fat(copy, false);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // Besides checking the start state, this read lets vol_ build up whatever it keeps about the
    // chain, so that the change has something to make stale.
    const Reads before = kept();
    ASSERT_EQ(before, fresh());
    c.change(*this);
    // The kept volume reads first, before fresh() flushes its FAT.
    const Reads after = kept(), expect = fresh();
    EXPECT_EQ(expect, after);
    for (int rc : expect.rc) {
      if (rc) {
        // Any error met must be the one named; with c.error 0, any error fails here. The check
        // below adds that a named error really turns up in some piece.
        EXPECT_EQ(c.error, rc);
      }
    }
    if (c.error) {
      EXPECT_NE(expect.rc.end(), std::find(expect.rc.begin(), expect.rc.end(), c.error));
    }
  }
}

}  // namespace
