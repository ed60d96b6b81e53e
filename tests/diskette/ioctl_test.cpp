// Generic IOCTL and absolute sectors, as diskette formatting uses them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "diskette/helpers.h"
#include "dos/diskette/box.h"
#include "dos/diskette/factory.h"

using namespace diskette_test;
namespace dd = dos::diskette;
namespace fat12 = dos::fat12;

namespace {

// Drive A: of the given type on a diskette box in a temp folder. Members die in reverse order, so
// the Dos in t is gone before dir is. The hook captures this, so a Box has to stay where it was
// built.
struct Box {
  brim_test::TempDir dir;
  std::string box = dir.path() + "/box";
  int raised = 0;
  std::unique_ptr<brim_test::TempDos> t;
  explicit Box(const std::string& type, const char* blank = nullptr) {
    ::mkdir(box.c_str(), 0777);
    // The blank is made unformatted and named in the slot before the Dos exists. With no blank the
    // slot is left unwritten.
    if (blank) {
      std::string e;
      EXPECT_TRUE(
          dd::create_image(box + "/BLANK.IMG", *fat12::geometry_by_name(blank), false, 0, e))
          << e;
      dd::write_slot(box, 'A', "BLANK.IMG");
    }
    std::map<char, dos::DriveSpec> extra;
    extra['A'] = dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, box, type};
    t = std::make_unique<brim_test::TempDos>(false, dos::make_standard_drive, extra);
    t->dos.set_critical_hook([this](const dos::CriticalError&) {
      ++raised;
      return dos::CriticalAnswer::Fail;
    });
  }
  dos::Dos& dos() { return t->dos; }
  off_t size() {
    struct stat st;
    return ::stat((box + "/BLANK.IMG").c_str(), &st) == 0 ? st.st_size : -1;
  }
};

// The geometry look-up is used unchecked, so name must be one the table knows. device_type keeps
// its default. The layout numbers sectors from 1, so 720K gives 1 to 9.
dos::DeviceParams params_for(const char* name, uint8_t special) {
  const auto* g = fat12::geometry_by_name(name);
  dos::DeviceParams p;
  p.special = special;
  p.sectors_per_cluster = g->sectors_per_cluster;
  p.root_entries = g->root_entries;
  p.total_sectors = g->total_sectors;
  p.media = g->media;
  p.sectors_per_fat = g->sectors_per_fat;
  p.sectors_per_track = g->sectors_per_track;
  p.heads = 2;
  p.cylinders = g->cylinders();
  for (uint16_t s = 1; s <= g->sectors_per_track; ++s) p.track_layout.push_back({s, 512});
  return p;
}

}  // namespace

// No diskette is put in, so the answers come from the drive type. Total sectors are cylinders
// times two heads times sectors per track: 80 * 2 * 18 = 2880 for 1.44M.
TEST(DisketteIoctl, DeviceTypeAndDefaultParametersFollowTheDriveType) {
  struct Case {
    const char* type;
    uint8_t device_type;
    uint16_t cylinders, total_sectors;
  } cases[] = {{"360K", 0, 40, 720},
               {"1.2M", 1, 80, 2400},
               {"720K", 2, 80, 1440},
               {"1.44M", 7, 80, 2880},
               {"2.88M", 9, 80, 5760}};
  for (const auto& c : cases) {
    Box b(c.type);
    dos::DeviceParams p;
    ASSERT_EQ(0, b.dos().get_device_params('A', p)) << c.type;
    EXPECT_EQ(c.device_type, p.device_type) << c.type;
    EXPECT_EQ(c.cylinders, p.cylinders) << c.type;
    EXPECT_EQ(c.total_sectors, p.total_sectors) << c.type;
    EXPECT_TRUE(b.dos().is_removable('A'));
  }
}

TEST(DisketteIoctl, FormatLowCapacityInHighCapacityDriveResizesAndMarksTheBadTrack) {
  REQUIRE_PEERS();
  Box b("1.44M", "1.44M");
  brim_test::write_file(b.box + "/BLANK.bad", "5\n");  // cylinder 2, head 1
  dos::Dos& d = b.dos();
  dos::DeviceParams saved;
  ASSERT_EQ(0, d.get_device_params('A', saved));
  ASSERT_EQ(0, d.set_device_params('A', params_for("720K", 5)));
  ASSERT_EQ(0, d.set_access_flag('A', true));
  std::vector<int> failed;
  for (uint16_t cyl = 0; cyl < 80; ++cyl)
    for (uint16_t head = 0; head < 2; ++head) {
      int rc = d.format_track('A', head, cyl);
      // A failed track does not end the loop: the rest must still format, and only track 5 may end
      // up in the list.
      if (rc) {
        EXPECT_EQ(dos::kWriteFault, rc);
        failed.push_back(cyl * 2 + head);
      }
    }
  EXPECT_EQ(std::vector<int>({5}), failed);
  // 1440 sectors of 512 bytes. The image began as 1.44M, so formatting has halved it.
  EXPECT_EQ(737280, b.size());
  // System area with the track's clusters marked bad: first sector 45, data
  // from sector 14, two sectors a cluster: clusters 17..21.
  auto area = fat12::make_system_area(*fat12::geometry_by_name("720K"), 0x0BADF00D);
  // The two FAT copies start at sectors 1 and 4, three sectors each. Both get the same marks, as
  // fsck compares them.
  for (uint32_t fat : {1u, 4u}) {
    uint8_t* f = &area[fat * 512];
    for (uint32_t c = 17; c <= 21; ++c) {
      // Two 12-bit entries share three bytes, and 0xFF7 marks a bad cluster. Cluster 17 is odd:
      // off is 25, its low nibble 7 goes in the top half of byte 25 and 0xFF in byte 26. The masks
      // keep the neighbour's nibble.
      size_t off = c * 3 / 2;
      if (c & 1) {
        f[off] = uint8_t((f[off] & 0x0F) | 0x70);
        f[off + 1] = 0xFF;
      } else {
        f[off] = 0xF7;
        f[off + 1] = uint8_t((f[off + 1] & 0xF0) | 0x0F);
      }
    }
  }
  ASSERT_EQ(0, d.write_sectors('A', 0, uint16_t(area.size() / 512), area.data()));
  ASSERT_EQ(0, d.set_device_params('A', saved));
  dos::MediaId id;
  ASSERT_EQ(0, d.get_media_id('A', id));
  EXPECT_EQ(0x0BADF00Du, id.serial);
  id.serial = 0x19920615;
  ASSERT_EQ(0, d.set_media_id('A', id));
  std::string out;
  EXPECT_EQ(0, run("fsck.fat -n '" + b.box + "/BLANK.IMG'", &out)) << out;
  dos::DiskFree df;
  ASSERT_EQ(0, d.free_space('A', df));
  // 1440 sectors less 14 of system area leave 1426, or 713 clusters of 1K, five of them bad.
  EXPECT_EQ((713u - 5u) * 1024u, df.free_bytes());
  dos::DeviceParams now;
  // With special set to 1 the answer describes the diskette in the drive, here 720K, and not the
  // drive's own default.
  now.special = 1;
  ASSERT_EQ(0, d.get_device_params('A', now));
  EXPECT_EQ(1440, now.total_sectors);
  EXPECT_EQ(0xF9, now.media);
  EXPECT_EQ(1, now.media_type) << "low capacity in a high-capacity drive";
  std::string img = brim_test::read_file(b.box + "/BLANK.IMG");
  // The serial is stored low byte first from offset 39, so 0x19920615 reads 15 06 92 19.
  EXPECT_EQ('\x15', img[39]);
  EXPECT_EQ('\x19', img[42]);
  EXPECT_EQ(0, b.raised) << "IOCTLs answer with codes, not critical errors";
}

TEST(DisketteIoctl, Format360KInA12MDriveGivesA360KImage) {
  Box b("1.2M", "1.2M");
  ASSERT_EQ(0, b.dos().set_device_params('A', params_for("360K", 5)));
  ASSERT_EQ(0, b.dos().format_track('A', 0, 0));
  EXPECT_EQ(368640, b.size());
  EXPECT_EQ(dos::kSectorNotFound, b.dos().format_track('A', 0, 40))
      << "a 360K diskette has 40 cylinders";
}

TEST(DisketteIoctl, ParametersTheDriveCannotTakeAreRefused) {
  Box b("720K", "720K");
  EXPECT_EQ(dos::kInvalidFunction, b.dos().set_device_params('A', params_for("1.44M", 5)));
  auto p = params_for("720K", 5);
  // The list still has nine entries, but sector 4 is now missing, so a check of the count alone
  // would let it through.
  p.track_layout[3].number = 1;  // sector 1 twice
  EXPECT_EQ(dos::kInvalidFunction, b.dos().set_device_params('A', p));
  p = params_for("720K", 5);
  p.track_layout.pop_back();
  EXPECT_EQ(dos::kInvalidFunction, b.dos().set_device_params('A', p));
  EXPECT_EQ(0, b.dos().set_device_params('A', params_for("720K", 5)));
}

TEST(DisketteIoctl, AbsoluteSectorsAndFormatAnswerMediaErrorsWithCodes) {
  Box b("1.44M", "1.44M");
  dos::Dos& d = b.dos();
  uint8_t buf[1024] = {};
  EXPECT_EQ(dos::kGeneralFailure, d.read_sectors('A', 0, 1, buf))
      << "unformatted, access flag clear";
  ASSERT_EQ(0, d.set_access_flag('A', true));
  // The flag lets a format write a blank; it never makes the blank readable,
  // or a retried format would take it for formatted.
  EXPECT_EQ(dos::kGeneralFailure, d.read_sectors('A', 0, 1, buf)) << "access flag set";
  // Sector 2879 is the last one, so the second sector asked for lies past the end. That is
  // reported even though the diskette is unformatted.
  EXPECT_EQ(dos::kSectorNotFound, d.read_sectors('A', 2879, 2, buf));
  brim_test::write_file(b.box + "/BLANK.bad", "3");
  // Track 3 holds sectors 54 to 71. The read takes its last sector and the write its first, so
  // both ends of the track count as bad.
  EXPECT_EQ(dos::kReadFault, d.read_sectors('A', 3 * 18 + 17, 1, buf));
  EXPECT_EQ(dos::kWriteFault, d.write_sectors('A', 3 * 18, 1, buf));
  EXPECT_EQ(dos::kWriteFault, d.format_track('A', 1, 1));
  ASSERT_EQ(0, ::chmod((b.box + "/BLANK.IMG").c_str(), 0444));
  // Track 0 is not on the bad list, so the refusal can come only from the file mode.
  EXPECT_EQ(dos::kWriteProtect, d.format_track('A', 0, 0));
  EXPECT_EQ(dos::kWriteProtect, d.write_sectors('A', 0, 1, buf));
  dd::write_slot(b.box, 'A', "");
  EXPECT_EQ(dos::kNotReady, d.format_track('A', 0, 0));
  EXPECT_EQ(dos::kNotReady, d.read_sectors('A', 0, 1, buf));
  dos::MediaId id;
  EXPECT_EQ(dos::kNotReady, d.get_media_id('A', id));
  EXPECT_EQ(0, b.raised);
}
