// FormatDisk: the boot sector, FATs and root directory it lays down, the
// device parameters it sets and restores, bad tracks and every failure.
#include <gtest/gtest.h>

#include "format_fixture.h"
#include "volumes/format_boot.h"

namespace volumes::testing {
namespace {

struct LayoutCase {
  const char* name;
  uint8_t device_type;
  bool high_capacity;
  std::vector<uint8_t> bpb;  // bytes 11..32 of the boot sector
  int cylinders;
  int sectors_per_track;
  int sectors_per_fat;
  int root_entries;
  uint8_t media;
  uint8_t media_type;
  int data_sectors;
};

const LayoutCase kLayouts[] = {
    // bytes/sector spc reserved fats root total media spf spt heads hidden large
    {"1_44M", 7, true, hex("0002 01 0100 02 E000 400B F0 0900 1200 0200 00000000 00"), 80, 18, 9,
     224, 0xF0, 0, 2847},
    {"720K_in_1_44M_drive", 7, false,
     hex("0002 02 0100 02 7000 A005 F9 0300 0900 0200 00000000 00"), 80, 9, 3, 112, 0xF9, 1, 1426},
    {"360K_in_1_2M_drive", 1, false, hex("0002 02 0100 02 7000 D002 FD 0200 0900 0200 00000000 00"),
     40, 9, 2, 112, 0xFD, 1, 708},
    {"1_2M", 1, true, hex("0002 01 0100 02 E000 6009 F9 0700 0F00 0200 00000000 00"), 80, 15, 7,
     224, 0xF9, 0, 2371},
    {"1_44M_in_2_88M_drive", 9, true,
     hex("0002 01 0100 02 E000 400B F0 0900 1200 0200 00000000 00"), 80, 18, 9, 224, 0xF0, 0, 2847},
};

class FormatLayout : public FormatFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FormatLayout, WritesBootSectorFatsAndRootDirectory) {
  const LayoutCase& c = GetParam();
  FakeDiskette& disk = insert(c.device_type);
  const dos::DeviceParams before = disk.params;
  int data = -1, flawed = -1;
  std::vector<std::pair<int, int>> progress;
  int rc = formatter.FormatDisk(
      'A', c.high_capacity, [&](int k, int n) { progress.emplace_back(k, n); }, data, flawed);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(data, c.data_sectors);
  EXPECT_EQ(flawed, 0);

  // Boot sector.
  std::vector<uint8_t> boot = sectors(disk, 0, 1);
  ASSERT_EQ(boot.size(), 512u);
  std::vector<uint8_t> head = hex("EB3C90") + text("IBM 4.01") + c.bpb +
                              hex("0000000000 29 605A092A") + text("NO NAME    ") +
                              text("FAT12   ");
  ASSERT_EQ(head.size(), 62u);
  EXPECT_EQ(std::vector<uint8_t>(boot.begin(), boot.begin() + 62), head);
  std::span<const uint8_t> program = boot_program();
  EXPECT_TRUE(std::equal(program.begin(), program.end(), boot.begin() + 62));
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);

  // Both FATs: media byte, FF FF, zeros.
  for (int copy = 0; copy < 2; ++copy) {
    std::vector<uint8_t> fat =
        sectors(disk, 1 + size_t(copy * c.sectors_per_fat), size_t(c.sectors_per_fat));
    std::vector<uint8_t> expected(size_t(c.sectors_per_fat) * 512, 0);
    expected[0] = c.media;
    expected[1] = 0xFF;
    expected[2] = 0xFF;
    EXPECT_EQ(fat, expected) << "FAT copy " << copy;
  }

  // Root directory: each entry 00 then 31 bytes E5.
  size_t root_first = 1 + 2 * size_t(c.sectors_per_fat);
  std::vector<uint8_t> root = sectors(disk, root_first, size_t(c.root_entries) / 16);
  std::vector<uint8_t> entry = hex("00") + std::vector<uint8_t>(31, 0xE5);
  ASSERT_EQ(root.size(), size_t(c.root_entries) * 32);
  for (int i = 0; i < c.root_entries; ++i)
    ASSERT_EQ(std::vector<uint8_t>(root.begin() + i * 32, root.begin() + i * 32 + 32), entry)
        << "entry " << i;
  // The first data sector is left as the format left it.
  EXPECT_EQ(sectors(disk, root_first + size_t(c.root_entries) / 16, 1),
            std::vector<uint8_t>(512, 0xF6));

  // Every track formatted, cylinder by cylinder, head 0 then head 1.
  ASSERT_EQ(disk.formatted.size(), size_t(c.cylinders) * 2);
  EXPECT_EQ(disk.formatted.front(), std::make_pair(0, 0));
  EXPECT_EQ(disk.formatted[1], std::make_pair(0, 1));
  EXPECT_EQ(disk.formatted.back(), std::make_pair(c.cylinders - 1, 1));
  ASSERT_EQ(progress.size(), size_t(c.cylinders));
  EXPECT_EQ(progress.front(), std::make_pair(0, c.cylinders));
  EXPECT_EQ(progress.back(), std::make_pair(c.cylinders - 1, c.cylinders));

  // The media parameters were set with special functions 5, and the drive's
  // own restored with special functions 4.
  ASSERT_EQ(disk.set_calls.size(), 2u);
  const dos::DeviceParams& set = disk.set_calls[0];
  EXPECT_EQ(set.special, 5);
  EXPECT_EQ(set.media_type, c.media_type);
  EXPECT_EQ(set.cylinders, c.cylinders);
  EXPECT_EQ(set.bytes_per_sector, 512);
  EXPECT_EQ(set.sectors_per_track, c.sectors_per_track);
  EXPECT_EQ(set.sectors_per_fat, c.sectors_per_fat);
  EXPECT_EQ(set.root_entries, c.root_entries);
  EXPECT_EQ(set.media, c.media);
  EXPECT_EQ(set.heads, 2);
  EXPECT_EQ(set.reserved_sectors, 1);
  EXPECT_EQ(set.fats, 2);
  EXPECT_EQ(set.hidden_sectors, 0u);
  ASSERT_EQ(set.track_layout.size(), size_t(c.sectors_per_track));
  for (int i = 0; i < c.sectors_per_track; ++i) {
    EXPECT_EQ(set.track_layout[size_t(i)].number, i + 1);
    EXPECT_EQ(set.track_layout[size_t(i)].size, 512);
  }
  const dos::DeviceParams& restored = disk.set_calls[1];
  EXPECT_EQ(restored.special, 4);
  EXPECT_EQ(restored.total_sectors, before.total_sectors);
  EXPECT_EQ(restored.sectors_per_track, before.sectors_per_track);
  EXPECT_EQ(restored.media_type, before.media_type);

  // DOS 5: the media ID carries the same serial number.
  ASSERT_EQ(disk.media_ids.size(), 1u);
  EXPECT_EQ(disk.media_ids[0].serial, 0x2A095A60u);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatFixture, BadTrackInDataAreaMarksEighteenClustersOn144M) {
  FakeDiskette& disk = insert(7);
  // Cylinder 10, head 1: sectors 378..395, clusters 347..364.
  disk.bad_tracks = {{10, 1}};
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 1);
  EXPECT_EQ(data, 2847);
  EXPECT_EQ(flawed, 18);
  std::vector<uint8_t> fat = sectors(disk, 1, 9);
  ASSERT_EQ(fat.size(), 9u * 512);
  // Cluster 347 is the upper nibble of byte 520 and byte 521; pairs
  // 348/349 .. 362/363 are F7 7F FF; cluster 364 is byte 546 and the lower
  // nibble of byte 547.
  std::vector<uint8_t> expected(9 * 512, 0);
  expected[0] = 0xF0;
  expected[1] = expected[2] = 0xFF;
  std::vector<uint8_t> marks = hex("70 FF");
  for (int i = 0; i < 8; ++i) marks = marks + hex("F7 7F FF");
  marks = marks + hex("F7 0F");
  std::copy(marks.begin(), marks.end(), expected.begin() + 520);
  EXPECT_EQ(fat, expected);
  EXPECT_EQ(sectors(disk, 10, 9), expected) << "second FAT copy";
}

// 12-bit FAT entry n, read independently of the code under test.
uint16_t fat_entry(const std::vector<uint8_t>& fat, int n) {
  int at = n * 3 / 2;
  int v = fat[size_t(at)] | (fat[size_t(at) + 1] << 8);
  return uint16_t(n % 2 ? v >> 4 : v & 0xFFF);
}

struct FlawCase {
  const char* name;
  uint8_t device_type;
  bool high;
  std::vector<std::pair<int, int>> bad;  // (cylinder, head)
  std::vector<int> bad_clusters;
  int flawed_sectors;
  int sectors_per_fat;
};

const FlawCase kFlaws[] = {
    // 720K: first data sector 14; cylinder 2 head 0 = sectors 36..44 ->
    // clusters (36-14)/2+2 = 13 .. 17 (ceil(9/2) = 5 clusters of 2 sectors).
    {"720K_track_of_five_clusters", 7, false, {{2, 0}}, {13, 14, 15, 16, 17}, 10, 3},
    // Head 1 (sectors 45..53) starts inside cluster 17 (sectors 44, 45), which
    // head 0 already marked: clusters 17..21, 17 counted once.
    {"720K_shared_cluster_counted_once",
     7,
     false,
     {{2, 0}, {2, 1}},
     {13, 14, 15, 16, 17, 18, 19, 20, 21},
     18,
     3},
    // 360K: last track (cylinder 39 head 1) = sectors 711..719, clusters
    // 351..355, the last of the diskette (355).
    {"360K_last_track", 1, false, {{39, 1}}, {351, 352, 353, 354, 355}, 10, 2},
    // 1.44M: cylinder 0 head 1 is sectors 18..35, which holds the root
    // directory's end (sector 32) -> unusable; tested below. Cylinder 1
    // head 0 = sectors 36..53 -> clusters 5..22.
    {"1_44M_cylinder_1",
     7,
     true,
     {{1, 0}},
     {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
     18,
     9},
};

class FormatFlaws : public FormatFixture, public ::testing::WithParamInterface<FlawCase> {};

TEST_P(FormatFlaws, MarksTheTracksClustersBad) {
  const FlawCase& c = GetParam();
  FakeDiskette& disk = insert(c.device_type);
  for (auto t : c.bad) disk.bad_tracks.insert(t);
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', c.high, nullptr, data, flawed), 1);
  EXPECT_EQ(flawed, c.flawed_sectors);
  std::vector<uint8_t> fat = sectors(disk, 1, size_t(c.sectors_per_fat));
  int clusters = int(fat.size() * 2 / 3);
  std::vector<int> marked;
  for (int n = 2; n < clusters; ++n) {
    uint16_t e = fat_entry(fat, n);
    if (e == 0xFF7)
      marked.push_back(n);
    else
      EXPECT_EQ(e, 0) << "cluster " << n;
  }
  EXPECT_EQ(marked, c.bad_clusters);
  EXPECT_EQ(disk.set_calls.back().special, 4);
}

INSTANTIATE_TEST_SUITE_P(Tracks, FormatFlaws, ::testing::ValuesIn(kFlaws),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  uint8_t device_type;
  std::function<void(FakeDiskette&)> arrange;
  int result;
};

const FailureCase kFailures[] = {
    {"bad_track_0", 7,
     [](FakeDiskette& d) {
       d.bad_tracks = {{0, 0}};
     },
     -1},
    {"bad_track_in_root_directory", 7,
     [](FakeDiskette& d) {
       d.bad_tracks = {{0, 1}};
     },
     -1},
    {"write_protected", 7, [](FakeDiskette& d) { d.write_protected = true; }, -4},
    {"not_ready", 7, [](FakeDiskette& d) { d.not_ready = true; }, -5},
    {"not_ready_halfway", 7, [](FakeDiskette& d) { d.fail_format_from_cylinder = 40; }, -5},
    {"write_error", 7, [](FakeDiskette& d) { d.write_error = dos::kWriteFault; }, -1},
    {"write_protected_on_write", 7, [](FakeDiskette& d) { d.write_error = dos::kWriteProtect; },
     -4},
    {"not_ready_on_write", 7, [](FakeDiskette& d) { d.write_error = dos::kNotReady; }, -5},
    {"set_params_fails", 7, [](FakeDiskette& d) { d.set_params_error = dos::kInvalidFunction; },
     -2},
    {"get_params_fails", 7, [](FakeDiskette& d) { d.get_params_error = dos::kInvalidFunction; },
     -2},
    {"hard_disk_device_type", 5, [](FakeDiskette&) {}, -2},
    {"not_removable", 7, [](FakeDiskette& d) { d.is_removable = false; }, -2},
    {"medium_of_another_fixed_size", 7, [](FakeDiskette& d) { d.fixed_bytes = 737280; }, -7},
};

class FormatFailure : public FormatFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FormatFailure, ReturnsItsCodeAndRestoresTheDrive) {
  const FailureCase& c = GetParam();
  FakeDiskette& disk = insert(c.device_type);
  c.arrange(disk);
  int data = 77, flawed = 77;
  EXPECT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), c.result);
  EXPECT_TRUE(disk.media_ids.empty());
  // A failed format leaves no access flag behind: the blank is blank
  // again for the next try.
  EXPECT_FALSE(disk.access_flag);
  // Once the parameters were touched, the drive's own come back last.
  if (!disk.set_calls.empty()) {
    EXPECT_EQ(disk.set_calls.back().special, 4);
  }
  // The format stops at the failing track: nothing is formatted after it.
  if (!disk.bad_tracks.empty()) {
    EXPECT_EQ(disk.formatted.back(), *disk.bad_tracks.begin());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatFixture, BadTrackZeroWritesNothing) {
  FakeDiskette& disk = insert(7);
  disk.bad_tracks = {{0, 0}};
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), -1);
  EXPECT_EQ(disk.formatted.size(), 1u);
  EXPECT_TRUE(disk.image.empty());
}

TEST_F(FormatFixture, NeedsDos320AndSetsTheMediaIdFromDos400) {
  FakeDiskette& disk = insert(7);
  int data = 0, flawed = 0;
  formatter.set_dos_version(0x030A);  // 3.10
  EXPECT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), -3);
  EXPECT_TRUE(disk.formatted.empty());
  EXPECT_TRUE(disk.set_calls.empty());

  formatter.set_dos_version(0x031E);  // 3.30: formats, no access flag, no media ID
  disk.require_access_flag = false;
  EXPECT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
  EXPECT_TRUE(disk.media_ids.empty());
  std::vector<uint8_t> boot = sectors(disk, 0, 1);
  EXPECT_EQ(std::vector<uint8_t>(boot.begin() + 39, boot.begin() + 43), hex("605A092A"));

  EXPECT_FALSE(disk.access_flag);

  formatter.set_dos_version(0x0400);
  disk.require_access_flag = true;
  // The writes needed the flag; it is cleared again once the format is done.
  EXPECT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
  EXPECT_FALSE(disk.access_flag);
  EXPECT_EQ(disk.media_ids.size(), 1u);
}

TEST(FormatSerial, SecondsSince1970) {
  dos::DateTime t;  // 1 January 1980 00:00:00
  EXPECT_EQ(seconds_since_1970(t), 315532800u);
  t.year = 2000;
  t.month = 2;
  t.day = 29;
  t.hour = 23;
  t.minute = 59;
  t.second = 58;
  EXPECT_EQ(seconds_since_1970(t), 951868798u);
  EXPECT_EQ(seconds_since_1970(fixed_clock()), 705256032u);
}

}  // namespace
}  // namespace volumes::testing
