#include "sort/sortfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "support/temp_dos.h"

namespace {

using sort::SORTFILE;
using sort::SORTKEY;
using Record = std::vector<uint8_t>;

std::string frame(const std::vector<Record>& records) {
  std::string out;
  for (const auto& r : records) {
    out += char(r.size() & 0xFF);
    out += char(r.size() >> 8);
    out.append(r.begin(), r.end());
  }
  return out;
}

std::vector<Record> unframe(const std::string& bytes) {
  std::vector<Record> out;
  size_t i = 0;
  while (i + 2 <= bytes.size()) {
    size_t n = uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8;
    out.emplace_back(bytes.begin() + long(i + 2), bytes.begin() + long(i + 2 + n));
    i += 2 + n;
  }
  EXPECT_EQ(i, bytes.size()) << "output ends inside a record";
  return out;
}

// A record of `size` data bytes whose first four bytes are a big-endian key,
// so a string key over them and numeric order agree.
Record keyed(uint32_t key, size_t size, uint8_t tag = 0) {
  Record r(size, tag);
  for (int i = 0; i < 4 && size_t(i) < size; ++i) r[size_t(i)] = uint8_t(key >> (24 - 8 * i));
  return r;
}

const SORTKEY kByKey[] = {{0, 4, sort::kBytes, 0}, {-1, 0, 0, 0}};

class SortTest : public ::testing::Test {
 protected:
  SortTest() { std::filesystem::create_directories(t.c_root + "/WORK"); }

  std::vector<std::string> work_files() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(t.c_root + "/WORK"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  int16_t sort_file(std::span<const SORTKEY> keys = kByKey,
                    const std::string& out = "C:\\DISK.FIL") {
    return SORTFILE(t.dos, state, "C:\\DISK.FIL", out, keys, "C:\\WORK\\");
  }

  // Sorts records by kByKey and checks the output holds them in key order.
  void sort_and_check(std::vector<Record> records) {
    t.put("C:\\DISK.FIL", frame(records));
    ASSERT_EQ(sort_file(), 0);
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
      return std::lexicographical_compare(a.begin(), a.begin() + 4, b.begin(), b.begin() + 4);
    });
    EXPECT_EQ(unframe(t.get("C:\\DISK.FIL")), records);
  }

  std::vector<Record> shuffled(size_t count, size_t size, uint32_t salt = 1) {
    std::vector<Record> records;
    for (size_t i = 0; i < count; ++i) records.push_back(keyed(uint32_t(i), size));
    std::shuffle(records.begin(), records.end(), std::mt19937(salt));
    return records;
  }

  brim_test::TempDos t;
  sort::SortState state;
};

TEST_F(SortTest, EmptyInputStaysAsItIs) {
  t.put("C:\\DISK.FIL", "");
  EXPECT_EQ(sort_file(), 0);
  EXPECT_TRUE(std::filesystem::exists(t.host("C:\\DISK.FIL")));
  EXPECT_EQ(t.get("C:\\DISK.FIL"), "");
  EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, InputOfOneChunkIsSortedInMemory) {
  sort_and_check(shuffled(500, 50));
  EXPECT_EQ(state.work_files_made, 0);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, ExactlyEightHundredRecordsMakeOneRun) {
  sort_and_check(shuffled(800, 10));
  EXPECT_EQ(state.work_files_made, 1);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, FiveChunksMergeFourRunsWithTheLastChunk) {
  // 52-byte records: 576 of them fill a 30000-byte chunk.
  sort_and_check(shuffled(4 * 576 + 100, 50));
  EXPECT_EQ(state.work_files_made, 4);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, SixthChunkTriggersAMergeIntoRunFive) {
  sort_and_check(shuffled(5 * 576 + 100, 50));
  EXPECT_EQ(state.work_files_made, 5);
  EXPECT_TRUE(work_files().empty());

  // Work file 05 is the one the intermediate merge writes: when it cannot
  // be made, the sort stops with -21 and leaves runs 01-04 behind.
  std::filesystem::create_directories(t.c_root + "/WORK/SORTWK05.$$$");
  t.put("C:\\DISK.FIL", frame(shuffled(5 * 576 + 100, 50)));
  EXPECT_EQ(sort_file(), -21);
  EXPECT_EQ(work_files(), (std::vector<std::string>{"SORTWK01.$$$", "SORTWK02.$$$", "SORTWK03.$$$",
                                                    "SORTWK04.$$$", "SORTWK05.$$$"}));
}

TEST_F(SortTest, ChunkBoundaryNeverSplitsARecord) {
  std::vector<Record> records;
  std::mt19937 rng(7);
  for (uint32_t i = 0; i < 3000; ++i) records.push_back(keyed(rng(), 4 + rng() % 573));
  sort_and_check(records);
  EXPECT_GT(state.work_files_made, 4);
}

TEST_F(SortTest, LongestRecordsPassTheMerge) {
  sort_and_check(shuffled(300, sort::kMaxRecordData));
  EXPECT_GT(state.work_files_made, 4);
}

TEST_F(SortTest, MoreThan99WorkFilesReuseFreedNumbers) {
  // Records of 578 bytes: 51 to a chunk, so 101 chunks. The 100 chunks
  // before the last make 100 work files; the level merges after chunks 25,
  // 50, 75 and 100 (five runs of level 1 into one of level 2) make four more.
  sort_and_check(shuffled(101 * 51 - 5, sort::kMaxRecordData, 3));
  EXPECT_EQ(state.work_files_made, 104);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(SortTest, EqualKeysFromAnOlderRunComeFirst) {
  std::vector<Record> records;
  for (int chunk = 0; chunk < 3; ++chunk)
    for (int i = 0; i < 800; ++i) records.push_back(keyed(42, 8, uint8_t(chunk + 1)));
  t.put("C:\\DISK.FIL", frame(records));
  ASSERT_EQ(sort_file(), 0);
  auto out = unframe(t.get("C:\\DISK.FIL"));
  ASSERT_EQ(out.size(), records.size());
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                             [](const Record& a, const Record& b) { return a[7] < b[7]; }));
}

// The sort in its plain form, in memory: chunks of at most 30000 bytes and
// 800 records, each sorted by std::sort over its record offsets; a chunk
// that finds four runs merges them and itself into one run; the last chunk
// merges with every run into the output. A merge scans its inputs in order
// (runs oldest first, the chunk last) and only a strictly smaller record
// displaces the one chosen. Every order of merging that SORTFILE uses must
// give exactly these bytes.
std::string model_sort(const std::string& input, std::span<const SORTKEY> keys) {
  using Run = std::vector<Record>;
  auto merge = [&](std::vector<Run> inputs) {
    Run out;
    std::vector<size_t> next(inputs.size(), 0);
    for (;;) {
      int chosen = -1;
      for (size_t i = 0; i < inputs.size(); ++i) {
        if (next[i] == inputs[i].size()) continue;
        const Record& r = inputs[i][next[i]];
        if (chosen < 0) {
          chosen = int(i);
          continue;
        }
        const Record& c = inputs[size_t(chosen)][next[size_t(chosen)]];
        if (sort::compare_records(keys, r.data(), r.size(), c.data(), c.size()) < 0)
          chosen = int(i);
      }
      if (chosen < 0) return out;
      out.push_back(inputs[size_t(chosen)][next[size_t(chosen)]++]);
    }
  };
  std::vector<Run> runs;
  size_t pos = 0;
  for (;;) {
    const std::string chunk = input.substr(pos, sort::kChunkBytes);
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
    std::vector<uint16_t> offsets;
    size_t off = 0;
    while (offsets.size() < sort::kChunkRecords && chunk.size() - off >= 2) {
      size_t n = size_t(bytes[off] | bytes[off + 1] << 8);
      if (n + 2 > chunk.size() - off) break;
      offsets.push_back(uint16_t(off));
      off += n + 2;
    }
    const bool last = chunk.size() < sort::kChunkBytes && offsets.size() < sort::kChunkRecords;
    pos += off;
    std::sort(offsets.begin(), offsets.end(), [&](uint16_t x, uint16_t y) {
      return sort::compare_records(keys, bytes + x + 2, size_t(bytes[x] | bytes[x + 1] << 8),
                                   bytes + y + 2, size_t(bytes[y] | bytes[y + 1] << 8)) < 0;
    });
    Run sorted;
    for (uint16_t o : offsets)
      sorted.emplace_back(bytes + o + 2, bytes + o + 2 + (bytes[o] | bytes[o + 1] << 8));
    if (last) {
      runs.push_back(sorted);
      return frame(merge(runs));
    }
    if (runs.size() == 4) {
      runs.push_back(sorted);
      runs = {merge(runs)};
    } else {
      runs.push_back(sorted);
    }
  }
}

// Records with few distinct keys (names of one or two letters of "AB",
// three dates, two times, three volumes) and a serial number behind every
// key field, so that any change in the order of equal records shows.
std::string equal_keyed_records(std::mt19937& rng, size_t count, size_t min_size, size_t max_size) {
  std::vector<Record> records;
  const uint16_t dates[] = {0, 1, 0xFFFF};
  for (size_t i = 0; i < count; ++i) {
    Record r(min_size + rng() % (max_size - min_size + 1), 0);
    auto put = [&](size_t at, uint8_t v) {
      if (at < r.size()) r[at] = v;
    };
    put(0, uint8_t(rng() % 3));  // disknbr
    put(4, uint8_t(rng() % 2));  // offset
    put(8, uint8_t('A' + rng() % 2));
    if (rng() % 2) put(9, uint8_t('A' + rng() % 2));
    uint16_t date = dates[rng() % 3], arcdate = dates[rng() % 3];
    put(22, uint8_t(date)), put(23, uint8_t(date >> 8));
    put(24, uint8_t(rng() % 2));
    put(40, uint8_t(arcdate)), put(41, uint8_t(arcdate >> 8));
    put(71, uint8_t('\\'));
    if (rng() % 2) put(72, uint8_t('D'));
    for (size_t k = 0; k < 4; ++k) put(r.size() - 1 - k, uint8_t(i >> (8 * k)));
    records.push_back(r);
  }
  return frame(records);
}

TEST_F(SortTest, OutputEqualsThePlainSortForEveryMergeOrder) {
  using K = SORTKEY;
  const std::vector<std::vector<K>> orders = {
      {{8, 13, sort::kString, 0},
       {22, 2, sort::kUint16, 1},
       {24, 2, sort::kUint16, 1},
       {-1, 0, 0, 0}},
      {{71, 100, sort::kString, 0},
       {8, 13, sort::kString, 0},
       {22, 2, sort::kUint16, 0},
       {24, 2, sort::kUint16, 0},
       {-1, 0, 0, 0}},
      {{22, 2, sort::kUint16, 1}, {8, 13, sort::kString, 0}, {-1, 0, 0, 0}},
      {{40, 2, sort::kUint16, 1},
       {8, 13, sort::kString, 0},
       {22, 2, sort::kUint16, 1},
       {-1, 0, 0, 0}},
      {{0, 2, sort::kInt16, 0}, {4, 4, sort::kInt32, 0}, {-1, 0, 0, 0}},
  };
  // Sizes from one chunk to more than 125 (three levels, and final merges
  // of several steps), long records (30000-byte chunks) and short ones
  // (800-record chunks).
  struct Case {
    size_t count, min_size, max_size;
  } cases[] = {{300, 20, 80},  {4000, 20, 80},  {11000, 30, 120}, {26000, 20, 80}, {2400, 0, 12},
               {20000, 0, 30}, {44000, 10, 50}, {6000, 180, 260}, {9100, 26, 34},  {110000, 0, 12}};
  std::mt19937 rng(19);
  for (const Case& c : cases)
    for (const auto& keys : orders) {
      const std::string input = equal_keyed_records(rng, c.count, c.min_size, c.max_size);
      t.put("C:\\DISK.FIL", input);
      ASSERT_EQ(sort_file(keys), 0) << c.count;
      ASSERT_EQ(t.get("C:\\DISK.FIL"), model_sort(input, keys))
          << c.count << " records of " << c.min_size << ".." << c.max_size << " bytes";
      EXPECT_TRUE(work_files().empty());
    }
}

TEST_F(SortTest, DamagedOrUnusableInput) {
  auto records = shuffled(50, 20);
  std::string bytes = frame(records);
  bytes.pop_back();  // the last record cut short
  t.put("C:\\DISK.FIL", bytes);
  EXPECT_EQ(sort_file(), -14);
  EXPECT_EQ(t.get("C:\\DISK.FIL"), bytes);

  t.put("C:\\DISK.FIL", frame({keyed(1, 10), keyed(0, sort::kMaxRecordData + 1)}));
  EXPECT_EQ(sort_file(), sort::kRecordTooLong);

  std::filesystem::remove(t.host("C:\\DISK.FIL"));
  EXPECT_EQ(sort_file(), -2);
}

TEST_F(SortTest, OutputMayBeAnotherFile) {
  auto records = shuffled(1000, 30);
  t.put("C:\\DISK.FIL", frame(records));
  ASSERT_EQ(sort_file(kByKey, "C:\\SORTED.FIL"), 0);
  EXPECT_EQ(t.get("C:\\DISK.FIL"), frame(records));
  EXPECT_EQ(unframe(t.get("C:\\SORTED.FIL")).size(), 1000u);

  t.put("C:\\DISK.FIL", "");
  ASSERT_EQ(sort_file(kByKey, "C:\\SORTED.FIL"), 0);
  EXPECT_EQ(t.get("C:\\SORTED.FIL"), "");  // the old output does not survive
}

TEST_F(SortTest, KeysOfTheCatalogueOrders) {
  // Name order: filename ascending, then fdate and ftime descending.
  const SORTKEY name_order[] = {{8, 13, sort::kString, 0},
                                {22, 2, sort::kUint16, 1},
                                {24, 2, sort::kUint16, 1},
                                {-1, 0, 0, 0}};
  auto rec = [](const char* name, uint16_t date, uint16_t time) {
    Record r(60, 0);
    std::copy(name, name + std::strlen(name), r.begin() + 8);
    r[22] = uint8_t(date), r[23] = uint8_t(date >> 8);
    r[24] = uint8_t(time), r[25] = uint8_t(time >> 8);
    return r;
  };
  std::vector<Record> in = {rec("B.TXT", 1, 0), rec("A.TXT", 1, 5), rec("A.TXT", 0xFFFF, 0),
                            rec("A.TXT", 1, 9), rec("AB", 3, 3)};
  t.put("C:\\DISK.FIL", frame(in));
  ASSERT_EQ(sort_file(name_order), 0);
  EXPECT_EQ(unframe(t.get("C:\\DISK.FIL")),
            (std::vector<Record>{rec("A.TXT", 0xFFFF, 0), rec("A.TXT", 1, 9), rec("A.TXT", 1, 5),
                                 rec("AB", 3, 3), rec("B.TXT", 1, 0)}));
}

TEST(CompareRecords, KeyTypes) {
  struct Case {
    SORTKEY key;
    Record a, b;
    int sign;
  } cases[] = {
      {{0, 2, sort::kUint16, 1}, {0xFF, 0xFF}, {0x01, 0x00}, -1},  // descending: 0xFFFF first
      {{0, 2, sort::kUint16, 0}, {0xFF, 0xFF}, {0x01, 0x00}, 1},
      {{0, 2, sort::kInt16, 0}, {0xFF, 0xFF}, {0x01, 0x00}, -1},  // -1 before 1
      {{0, 4, sort::kInt32, 0}, {0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, -1},
      {{0, 4, sort::kInt32, 0}, {0x02, 0x01, 0, 0}, {0x01, 0x02, 0, 0}, -1},  // 0x102 < 0x201
      {{1, 4, sort::kString, 0}, {9, 'A', 0, 'X'}, {0, 'A', 0, 'Y'}, 0},      // stops at the NUL
      {{1, 4, sort::kBytes, 0}, {9, 'A', 0, 'X'}, {0, 'A', 0, 'Y'}, -1},      // goes past it
      {{1, 2, sort::kString, 0},
       {0, 'A', 'B', 'C'},
       {0, 'A', 'B', 'D'},
       0},                                                     // at most length bytes
      {{0, 3, sort::kString, 0}, {'A', 0xE9}, {'A', 'z'}, 1},  // unsigned bytes
      {{2, 2, sort::kUint16, 0}, {0, 0}, {0, 0, 1}, -1},       // beyond the data: NUL bytes
      {{0, 2, 9, 0}, {1}, {2}, 0},                             // unknown type: equal
  };
  for (const auto& c : cases) {
    SORTKEY keys[] = {c.key, {-1, 0, 0, 0}};
    int r = sort::compare_records(keys, c.a.data(), c.a.size(), c.b.data(), c.b.size());
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "type " << c.key.type << " offset " << c.key.offset;
  }
}

}  // namespace
