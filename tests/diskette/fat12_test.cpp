// On-disk layout: boot sector, FAT packing, directory entries, and which
// boot sectors are accepted. Expected bytes are written out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "diskette/helpers.h"

using namespace diskette_test;
namespace fat12 = dos::fat12;

// Checks the FAT12 layer from both sides: what formatting and writing produce is compared with
// bytes written out by hand, and the boot sector check is given sound and damaged sectors. Images
// come from formatted(), a system area extended with zeros to the full diskette size. MemDrive or
// a small in-memory sector store works on such an image, and the tests then look at its raw bytes.
// check_boot_sector fills the Layout that a Volume needs, so it has to succeed first.
TEST(Fat12Format, BootSectorOf144MHasTheMediaTableBpb) {
  auto boot = fat12::make_boot_sector(*fat12::geometry_by_name("1.44M"), 0x11223344);
  const uint8_t expect[62] = {
      0xEB, 0x3C, 0x90, 'I',  'B',  'M',  ' ',  '4',  '.',  '0',  '1',  // jump, OEM
      0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00,                   // 512, 1, 1, 2, 224
      0x40, 0x0B, 0xF0, 0x09, 0x00, 0x12, 0x00, 0x02, 0x00,             // 2880, F0, 9, 18, 2
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // hidden, large, 36, 37
      0x29, 0x44, 0x33, 0x22, 0x11,                                     // signature, serial
      'N',  'O',  ' ',  'N',  'A',  'M',  'E',  ' ',  ' ',  ' ',  ' ',  // label
      'F',  'A',  'T',  '1',  '2',  ' ',  ' ',  ' '};
  EXPECT_EQ(0, std::memcmp(boot.data(), expect, sizeof expect));
  EXPECT_EQ(0x55, boot[510]);
  EXPECT_EQ(0xAA, boot[511]);
}

// data_start is the boot sector, two FATs and the root directory: for 1.44M 1 + 9 + 9 + 14 = 33,
// with the second FAT at 1 + 9 = 10.
TEST(Fat12Format, SystemAreaPerGeometry) {
  struct Case {
    const char* name;
    uint32_t bytes, data_start, fat2;
    uint8_t media;
  } cases[] = {
      {"360K", 368640, 12, 3, 0xFD},
      {"720K", 737280, 14, 4, 0xF9},
      {"1.2M", 1228800, 29, 8, 0xF9},
      {"1.44M", 1474560, 33, 10, 0xF0},
  };
  for (const auto& c : cases) {
    const auto* g = fat12::geometry_by_name(c.name);
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(c.bytes, g->bytes()) << c.name;
    // Pointers are compared, so both lookups must return the same object, not equal copies.
    EXPECT_EQ(g, fat12::geometry_by_size(c.bytes));
    auto area = fat12::make_system_area(*g, 1);
    EXPECT_EQ(c.data_start * 512u, area.size()) << c.name;
    for (uint32_t fat : {1u, c.fat2}) {
      EXPECT_EQ(c.media, area[fat * 512]) << c.name;
      EXPECT_EQ(0xFF, area[fat * 512 + 1]);
      EXPECT_EQ(0xFF, area[fat * 512 + 2]);
      // Entries 0 and 1 fill the first three bytes; this one holds the low bits of the entry for
      // cluster 2, which is still free.
      EXPECT_EQ(0x00, area[fat * 512 + 3]);
    }
    fat12::Layout l;
    std::vector<uint8_t> whole = area;
    whole.resize(c.bytes);
    ASSERT_EQ(0, fat12::check_boot_sector(whole.data(), c.bytes / 512, l)) << c.name;
    EXPECT_EQ(c.data_start, l.data_start);
  }
}

TEST(Fat12Format, WrittenFileLaysDownFatEntriesAndDirectoryEntryByteForByte) {
  MemDrive m(formatted("1.44M"));
  ASSERT_EQ(0, m.put("\\HELLO.TXT", std::string(600, 'x')));  // two clusters: 2 -> 3 -> end
  // Bytes 03 F0 FF hold entry 2 = 003h, the link to cluster 3, and entry 3 = FFFh, the end of the
  // chain.
  const uint8_t fat[6] = {0xF0, 0xFF, 0xFF, 0x03, 0xF0, 0xFF};
  const auto& img = m.medium->bytes;
  EXPECT_EQ(0, std::memcmp(&img[1 * 512], fat, 6));
  EXPECT_EQ(0, std::memcmp(&img[10 * 512], fat, 6)) << "second FAT copy differs";
  // Root directory at sector 19. 15 June 1992 13:45:30.
  const uint8_t entry[32] = {'H',  'E',  'L',  'L',  'O',  ' ',  ' ',  ' ',  'T', 'X', 'T',
                             0x20, 0,    0,    0,    0,    0,    0,    0,    0,   0,   0,
                             0xAF, 0x6D, 0xCF, 0x18, 0x02, 0x00, 0x58, 0x02, 0,   0};
  // Time is 13 << 11 | 45 << 5 | 30 / 2 = 6DAFh, date is (1992 - 1980) << 9 | 6 << 5 | 15 = 18CFh,
  // low byte first; first cluster 2 and size 0258h = 600 follow.
  EXPECT_EQ(0, std::memcmp(&img[19 * 512], entry, 32));
}

TEST(Fat12Format, OddAndEvenClusterEntriesPackIntoThreeBytes) {
  std::vector<uint8_t> image = formatted("1.44M");
  fat12::Layout l;
  ASSERT_EQ(0, fat12::check_boot_sector(image.data(), 2880, l));
  struct Io : fat12::Sectors {
    // A reference, so that flush_fat changes image itself and its raw bytes can be checked.
    std::vector<uint8_t>& b;
    explicit Io(std::vector<uint8_t>& v) : b(v) {}
    int read(uint32_t f, uint32_t n, uint8_t* p) override {
      return std::memcpy(p, &b[f * 512], n * 512), 0;
    }
    int write(uint32_t f, uint32_t n, const uint8_t* p) override {
      return std::memcpy(&b[f * 512], p, n * 512), 0;
    }
  } io(image);
  fat12::Volume v(io, l);
  ASSERT_EQ(0, v.load_fat());
  // Entry 4 starts at byte 4 * 3 / 2 = 6: BC, then A in the low half of byte 7. Entry 5 adds its 3
  // in the high half of byte 7 and 12 in byte 8.
  v.fat_set(4, 0xABC);
  v.fat_set(5, 0x123);
  ASSERT_EQ(0, v.flush_fat());
  const uint8_t expect[3] = {0xBC, 0x3A, 0x12};  // offset 6: entries 4 and 5
  EXPECT_EQ(0, std::memcmp(&image[512 + 6], expect, 3));
  EXPECT_EQ(0, std::memcmp(&image[10 * 512 + 6], expect, 3));
  EXPECT_EQ(0xABC, v.fat_get(4));
  EXPECT_EQ(0x123, v.fat_get(5));
}

TEST(Fat12Format, BootSectorsThatDoNotDescribeAFat12DisketteAreUnknownMedia) {
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"1024-byte sectors", 11, {0x00, 0x04}},
      {"3 sectors per cluster", 13, {3}},
      {"no FATs", 16, {0}},
      {"no root entries", 17, {0, 0}},
      {"more sectors than the image", 19, {0x41, 0x0B}},
      {"media byte 12h", 21, {0x12}},
      {"FAT too small for the clusters", 22, {1, 0}},
      {"no reserved sector", 14, {0, 0}},
  };
  for (const auto& c : cases) {
    // A fresh image for each case keeps the damage to one field; 0B41h, for example, claims 2881
    // sectors against the 2880 passed in.
    auto img = formatted("1.44M");
    std::copy(c.bytes.begin(), c.bytes.end(), img.begin() + long(c.offset));
    fat12::Layout l;
    EXPECT_EQ(dos::kUnknownMedia, fat12::check_boot_sector(img.data(), 2880, l)) << c.what;
  }
}

TEST(Fat12Format, NamesConvertToElevenBytes) {
  struct Case {
    const char* in;
    const char* out;  // nullptr = invalid
  } cases[] = {{"A.TXT", "A       TXT"},
               {"readme", "README     "},
               {"ABCDEFGH.XYZ", "ABCDEFGHXYZ"},
               {"ABCDEFGHI", nullptr},
               {"A.TEXT", nullptr},
               {"A B", nullptr},
               {"A*.TXT", nullptr},
               {"A.", nullptr},
               {".X", nullptr},
               {"A\\B", nullptr},
               {"X-1_!.$$$", "X-1_!   $$$"}};
  for (const auto& c : cases) {
    fat12::Name11 n;
    bool ok = fat12::to_name11(c.in, n);
    EXPECT_EQ(c.out != nullptr, ok) << c.in;
    // Testing c.out as well keeps std::string from being built from a null pointer if an invalid
    // name is accepted.
    if (ok && c.out) {
      EXPECT_EQ(std::string(c.out), std::string(n.begin(), n.end())) << c.in;
    }
  }
}
