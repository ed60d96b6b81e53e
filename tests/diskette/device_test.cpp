// Real diskette drives (device:PATH): the drive kinds and the media each
// reads, formatting where the device's size is fixed, and media told apart
// whatever path leads to them. Block devices are loop devices, made with
// losetup where the machine allows it (root, /dev/loop*); plain files stand
// in for devices everywhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diskette/helpers.h"
#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/media.h"
#include "support/files.h"

using namespace diskette_test;
namespace dd = dos::diskette;

namespace {

// A loop device on an image file, detached at the end.
struct Loop {
  std::string dev;
  explicit Loop(const std::string& file) {
    std::string out;
    if (run("losetup -f --show '" + file + "'", &out) != 0) return;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (out.rfind("/dev/", 0) == 0) dev = out;
  }
  ~Loop() {
    if (!dev.empty()) run("losetup -d " + dev);
  }
  explicit operator bool() const { return !dev.empty(); }
};

#define REQUIRE_LOOP(loop)                                                                  \
  if (!(loop))                                                                              \
  GTEST_SKIP() << "no loop device here (losetup needs root and /dev/loop*): block devices " \
                  "untested"

// A volume of `geometry` holding \NOTE.TXT with `text`, as bytes.
std::vector<uint8_t> volume(const char* geometry, const std::string& text,
                            uint32_t serial = 0x1992) {
  MemDrive m(formatted(geometry, serial), geometry);
  EXPECT_EQ(0, m.put("\\NOTE.TXT", text));
  return m.medium->bytes;
}

struct DeviceDrive {
  Raiser raiser;
  std::unique_ptr<dd::DisketteDrive> drive;
  DeviceDrive(const std::string& path, const std::string& type) {
    drive = std::make_unique<dd::DisketteDrive>('A', dd::make_device_medium(path), type, raiser,
                                                fixed_clock);
  }
  std::string get(const std::string& path) {
    int f = -1;
    if (drive->open(path, dos::OpenMode::Read, f)) return "<missing>";
    std::string out(4096, '\0');
    uint32_t got = 0;
    EXPECT_EQ(0, drive->read(f, out.data(), uint32_t(out.size()), got));
    drive->close(f);
    out.resize(got);
    return out;
  }
};

struct KindCase {
  const char* kind;       // the drive type of device-<kind>:
  const char* geometry;   // the volume on the medium
  uint64_t device_bytes;  // 0: the volume's own size
  bool readable;
};

const KindCase kKinds[] = {
    {"360K", "360K", 0, true},
    {"1.2M", "360K", 0, true},
    {"1.2M", "1.2M", 0, true},
    {"720K", "720K", 0, true},
    {"1.44M", "720K", 0, true},
    {"1.44M", "1.44M", 0, true},
    {"2.88M", "1.44M", 0, true},
    {"2.88M", "2.88M", 0, true},
    // A 3.5-inch drive holds no 5.25-inch diskette, nor a low-density one
    // a high-density diskette.
    {"1.44M", "360K", 0, false},
    {"1.44M", "1.2M", 0, false},
    {"720K", "1.44M", 0, false},
    // A device that reports more than its diskette holds: the volume tells.
    {"1.2M", "360K", 2u << 20, true},
    {"1.44M", "1.2M", 2u << 20, false},
};

}  // namespace

TEST(DisketteDevice, EachKindReadsTheMediaItsDriveHolds) {
  brim_test::TempDir dir;
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(std::string("device-") + c.kind + ": with a " + c.geometry + " volume");
    std::vector<uint8_t> bytes = volume(c.geometry, std::string("on ") + c.geometry);
    if (c.device_bytes) bytes.resize(c.device_bytes, 0);
    const std::string file = dir.path() + "/dev.img";
    save(file, bytes);
    DeviceDrive d(file, c.kind);
    dos::DiskFree df;
    if (c.readable) {
      EXPECT_EQ(0, d.drive->free_space(df));
      EXPECT_EQ(std::string("on ") + c.geometry, d.get("\\NOTE.TXT"));
      EXPECT_TRUE(d.raiser.seen.empty());
    } else {
      EXPECT_EQ(dos::kGeneralFailure, d.drive->free_space(df)) << "read as not formatted";
    }
  }
}

TEST(DisketteDevice, LoopDevicesOfEachSmallerCapacityRead) {
  brim_test::TempDir dir;
  for (const char* g : {"360K", "720K", "1.2M"}) {
    SCOPED_TRACE(g);
    const std::string file = dir.path() + "/" + g + ".img";
    save(file, volume(g, std::string("loop ") + g));
    Loop loop(file);
    REQUIRE_LOOP(loop);
    DeviceDrive d(loop.dev, std::string(g) == "720K" ? "1.44M" : "1.2M");
    EXPECT_EQ(std::string("loop ") + g, d.get("\\NOTE.TXT"));
    EXPECT_TRUE(d.raiser.seen.empty());
  }
}

// A loop device keeps the size of its file, as a USB drive formats only
// its native capacity: another density is refused as a medium it cannot
// take (26), and nothing is written. A plain file takes the new size.
TEST(DisketteDevice, FormattingAtAnotherCapacityNeedsAMediumThatCanTakeIt) {
  brim_test::TempDir dir;
  const std::string file = dir.path() + "/fixed.img";
  const std::vector<uint8_t> before = volume("1.44M", "keep me");
  save(file, before);
  auto params_720k = [] {
    dos::DeviceParams p;
    p.special = 5;
    p.bytes_per_sector = 512;
    p.total_sectors = 1440;
    p.sectors_per_track = 9;
    p.heads = 2;
    return p;
  };
  {
    Loop loop(file);
    REQUIRE_LOOP(loop);
    DeviceDrive d(loop.dev, "1.44M");
    ASSERT_EQ(0, d.drive->set_device_params(params_720k()));
    EXPECT_EQ(dos::kUnknownMedia, d.drive->format_track(0, 0));
    EXPECT_EQ("keep me", d.get("\\NOTE.TXT"));
  }
  DeviceDrive plain(file, "1.44M");
  ASSERT_EQ(0, plain.drive->set_device_params(params_720k()));
  EXPECT_EQ(0, plain.drive->format_track(0, 0));
  struct stat st;
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  EXPECT_EQ(737280, st.st_size);
}

// Twins: copies of one diskette (or diskettes formatted in one run) carry
// the same serial and label, and a real drive shows them under one node.
// The FAT kept of the first must never be used on the second.
TEST(DisketteDevice, TwinSwappedInTheDriveIsSeenAtTheNextAccess) {
  MemDrive m(volume("1.44M", "first twin"));
  m.medium->real = true;
  EXPECT_EQ("first twin", m.get("\\NOTE.TXT"));
  // The other twin: same boot sector, another file filling more clusters.
  MemDrive other(formatted("1.44M", 0x1992));
  ASSERT_EQ(0, other.put("\\BIG.DAT", pattern_data(100000, 7)));
  ASSERT_EQ(0, other.put("\\NOTE.TXT", "second twin"));
  m.medium->bytes = other.medium->bytes;
  EXPECT_EQ("second twin", m.get("\\NOTE.TXT"));
  // Writing goes by the second twin's FAT: BIG.DAT stays whole.
  ASSERT_EQ(0, m.put("\\MORE.DAT", pattern_data(30000, 9)));
  EXPECT_EQ(pattern_data(100000, 7), m.get("\\BIG.DAT"));
  EXPECT_EQ(pattern_data(30000, 9), m.get("\\MORE.DAT"));
}

TEST(DisketteDevice, TwinWrittenBehindOneLoopDeviceIsSeen) {
  brim_test::TempDir dir;
  const std::string file = dir.path() + "/one.img";
  save(file, volume("1.44M", "volume one"));
  Loop loop(file);
  REQUIRE_LOOP(loop);
  DeviceDrive d(loop.dev, "1.44M");
  EXPECT_EQ("volume one", d.get("\\NOTE.TXT"));
  MemDrive two(formatted("1.44M", 0x1992));
  ASSERT_EQ(0, two.put("\\FILL.DAT", pattern_data(50000, 3)));
  ASSERT_EQ(0, two.put("\\NOTE.TXT", "volume two"));
  save(dir.path() + "/two.img", two.medium->bytes);
  ASSERT_EQ(0, run("dd if='" + dir.path() + "/two.img' of=" + loop.dev + " bs=512 conv=notrunc"));
  EXPECT_EQ("volume two", d.get("\\NOTE.TXT"));
  EXPECT_EQ(pattern_data(50000, 3).substr(0, 4096), d.get("\\FILL.DAT"));
}

// device:PATH through a symbolic link that is moved to another device: the
// drive follows the link at every look and tells the devices apart by the
// node it reaches, although the media carry the same serial, label and size.
TEST(DisketteDevice, LinkMovedToAnotherDeviceIsAnotherMedium) {
  brim_test::TempDir dir;
  const std::string a = dir.path() + "/a.img", b = dir.path() + "/b.img";
  save(a, volume("1.44M", "behind a"));
  MemDrive other(formatted("1.44M", 0x1992));
  ASSERT_EQ(0, other.put("\\PAD.DAT", pattern_data(20000, 5)));
  ASSERT_EQ(0, other.put("\\NOTE.TXT", "behind b"));
  save(b, other.medium->bytes);
  Loop la(a), lb(b);
  const bool loops = la && lb;
  const std::string link = dir.path() + "/fd0";
  ASSERT_EQ(0, ::symlink((loops ? la.dev : a).c_str(), link.c_str()));
  DeviceDrive d(link, "1.44M");
  EXPECT_EQ("behind a", d.get("\\NOTE.TXT"));
  ASSERT_EQ(0, ::unlink(link.c_str()));
  ASSERT_EQ(0, ::symlink((loops ? lb.dev : b).c_str(), link.c_str()));
  EXPECT_EQ("behind b", d.get("\\NOTE.TXT"));
  if (!loops) GTEST_SKIP() << "no loop device here: checked with plain files only";
}

// The handle of a medium is kept from look to look; a medium swapped while
// a file is open for writing must still be seen at the next call: that
// write is refused, nothing of it reaches the diskette now in the drive,
// and the first diskette, back in the drive, takes the rest and keeps the file.
TEST(DisketteDevice, MediumSwappedBetweenWritesOfOneFileIsSeen) {
  brim_test::TempDir dir;
  const std::string a = dir.path() + "/a.img", b = dir.path() + "/b.img";
  save(a, volume("1.44M", "on a"));
  save(b, volume("1.44M", "on b", 0x2027));
  const std::string b_before = brim_test::read_file(b);
  const std::string link = dir.path() + "/fd0";
  ASSERT_EQ(0, ::symlink(a.c_str(), link.c_str()));
  DeviceDrive d(link, "1.44M");
  int f = -1;
  ASSERT_EQ(0, d.drive->create("\\OUT.DAT", 0, false, f));
  const std::string first = pattern_data(3000, 1), second = pattern_data(3000, 2);
  uint32_t w = 0;
  ASSERT_EQ(0, d.drive->write(f, first.data(), uint32_t(first.size()), w));
  ASSERT_EQ(0, ::unlink(link.c_str()));
  ASSERT_EQ(0, ::symlink(b.c_str(), link.c_str()));
  EXPECT_NE(0, d.drive->write(f, second.data(), uint32_t(second.size()), w));
  EXPECT_FALSE(d.raiser.seen.empty());
  EXPECT_EQ(b_before, brim_test::read_file(b));
  ASSERT_EQ(0, ::unlink(link.c_str()));
  ASSERT_EQ(0, ::symlink(a.c_str(), link.c_str()));
  ASSERT_EQ(0, d.drive->write(f, second.data(), uint32_t(second.size()), w));
  ASSERT_EQ(0, d.drive->close(f));
  EXPECT_EQ(b_before, brim_test::read_file(b));
  DeviceDrive again(a, "1.44M");
  EXPECT_EQ("on a", again.get("\\NOTE.TXT"));
  EXPECT_EQ((first + second).substr(0, 4096), again.get("\\OUT.DAT"));
}
