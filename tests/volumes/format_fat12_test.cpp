// A format through the real FAT12 diskette back end, checked by dosfstools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/media.h"
#include "format_fixture.h"
#include "support/files.h"

namespace volumes::testing {
namespace {

namespace fs = std::filesystem;

// Formats in-memory diskettes through the real drive code and has an outside checker judge the
// resulting bytes. A test mounts a medium on A:, keeps a reference to it while the drive owns it,
// and runs format_check on that drive. The medium's bytes then go to fsck.fat as an image file,
// and free_space asks the drive for the clusters left.
class FormatOnDiskette : public FormatFixture {
 protected:
  dos::diskette::MemoryMedium& insert_diskette(const std::string& drive_type, size_t image_bytes) {
    auto medium =
        std::make_unique<dos::diskette::MemoryMedium>(std::vector<uint8_t>(image_bytes, 0));
    // Bound before the move below, after which `medium` is null; the drive owns the object from
    // then on.
    dos::diskette::MemoryMedium& ref = *medium;
    dos.mount('A', std::make_unique<dos::diskette::DisketteDrive>(
                       'A', std::move(medium), drive_type, dos, [this] { return dos.now(); }));
    return ref;
  }

  // fsck.fat -n on the image: its exit status and output.
  static int fsck(const std::vector<uint8_t>& image, std::string& output) {
    brim_test::TempDir scratch("brim-format-fsck");
    fs::path dir = scratch.path();
    brim_test::write_file(dir / "a.img", std::string(image.begin(), image.end()));
    int rc = std::system(("fsck.fat -n '" + (dir / "a.img").string() + "' > '" +
                          (dir / "out.txt").string() + "' 2>&1")
                             .c_str());
    output = brim_test::read_file(dir / "out.txt");
    return rc;
  }
};

bool fsck_available() { return std::system("command -v fsck.fat >/dev/null 2>&1") == 0; }

TEST_F(FormatOnDiskette, BlankDisketteFormatsToACleanFileSystem) {
  if (!fsck_available()) GTEST_SKIP() << "fsck.fat (dosfstools) is not installed";
  // data_sectors is the diskette less its boot sector, two FATs and root directory: 1474560 bytes
  // give 2880 - 1 - 2 * 9 - 14 = 2847, and 737280 bytes give 1440 - 1 - 2 * 3 - 7 = 1426.
  struct Case {
    const char* drive_type;
    char diskcap;
    size_t bytes;
    uint32_t data_sectors;
  } cases[] = {{"1.44M", '3', 1474560, 2847},
               {"1.44M", '2', 737280, 1426},
               {"1.2M", '0', 368640, 708},
               {"1.2M", '1', 1228800, 2371}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drive_type) + " diskcap " + c.diskcap);
    dos::diskette::MemoryMedium& medium = insert_diskette(c.drive_type, 0);  // never formatted
    bool format_now = false;
    ASSERT_EQ(formatter.format_check(screen, reporter, 'A', c.diskcap, format_now), 0);
    EXPECT_TRUE(reporter.lines.empty());
    ASSERT_EQ(medium.bytes.size(), c.bytes);
    std::string out;
    EXPECT_EQ(fsck(medium.bytes, out), 0) << out;
    // The drive now reads it as a formatted, empty diskette.
    EXPECT_EQ(formatter.probe('A'), 1);
    dos::DiskFree free;
    ASSERT_EQ(dos.free_space('A', free), 0);
    EXPECT_EQ(uint32_t(free.free_clusters) * free.sectors_per_cluster, c.data_sectors);
  }
}

TEST_F(FormatOnDiskette, BadTrackLeavesAConsistentFileSystemWithFewerFreeClusters) {
  if (!fsck_available()) GTEST_SKIP() << "fsck.fat (dosfstools) is not installed";
  dos::diskette::MemoryMedium& medium = insert_diskette("1.44M", 1474560);
  // Tracks count through both heads of a cylinder: 10 * 2 + 1 = 21. This one starts at sector 21 *
  // 18 = 378, behind the system area, so all its 18 sectors come off the data sectors.
  medium.bad = {21};  // cylinder 10, head 1
  bool format_now = true;
  ASSERT_EQ(formatter.format_check(screen, reporter, 'A', '3', format_now), 0);
  EXPECT_EQ(reporter.lines, std::vector<std::string>{"2847 sectors total, 18 flawed"});
  // With the flaw lifted, a lower free count can come only from what the format recorded, not from
  // a track failing now.
  medium.bad.clear();
  std::string out;
  EXPECT_EQ(fsck(medium.bytes, out), 0) << out;
  dos::DiskFree free;
  ASSERT_EQ(dos.free_space('A', free), 0);
  EXPECT_EQ(free.free_clusters, 2847 - 18);
}

}  // namespace
}  // namespace volumes::testing
