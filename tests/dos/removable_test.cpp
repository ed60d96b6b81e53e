// The removable-drive services (generic IOCTL, absolute sectors, access
// flag) on drives that do not have them: Dos answers for the drive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/memory_drive.h"
#include "support/temp_dos.h"

namespace {

struct RemovableCall {
  const char* name;
  std::function<int(dos::Dos&, char)> call;
};

std::vector<RemovableCall> removable_calls() {
  static uint8_t sector[512];
  return {
      {"get_device_params",
       [](dos::Dos& d, char l) {
         dos::DeviceParams p;
         return d.get_device_params(l, p);
       }},
      {"set_device_params", [](dos::Dos& d, char l) { return d.set_device_params(l, {}); }},
      {"format_track", [](dos::Dos& d, char l) { return d.format_track(l, 0, 0); }},
      {"get_media_id",
       [](dos::Dos& d, char l) {
         dos::MediaId id;
         return d.get_media_id(l, id);
       }},
      {"set_media_id", [](dos::Dos& d, char l) { return d.set_media_id(l, {}); }},
      {"read_sectors", [](dos::Dos& d, char l) { return d.read_sectors(l, 0, 1, sector); }},
      {"write_sectors", [](dos::Dos& d, char l) { return d.write_sectors(l, 0, 1, sector); }},
      {"set_access_flag", [](dos::Dos& d, char l) { return d.set_access_flag(l, true); }},
  };
}

// A fixed drive, and a removable one that cannot be formatted (the memory
// drive), answer 1 (invalid function); a letter without a drive answers 15.
TEST(Removable, DrivesWithoutTheServicesAnswerInvalidFunction) {
  brim_test::TempDos t;
  t.mount_memory('A');
  ASSERT_EQ(t.dos.drive('C')->as_removable(), nullptr);
  ASSERT_EQ(t.dos.drive('A')->as_removable(), nullptr);
  EXPECT_TRUE(t.dos.is_removable('A'));
  for (const RemovableCall& c : removable_calls()) {
    EXPECT_EQ(c.call(t.dos, 'C'), dos::kInvalidFunction) << c.name << " on C:";
    EXPECT_EQ(c.call(t.dos, 'c'), dos::kInvalidFunction) << c.name << " on c:";
    EXPECT_EQ(c.call(t.dos, 'A'), dos::kInvalidFunction) << c.name << " on A:";
    EXPECT_EQ(c.call(t.dos, 'Q'), dos::kInvalidDrive) << c.name << " on Q:";
  }
}

// A diskette kind in the table whose back end is missing is not ready.
TEST(Removable, UnservedDisketteLetterIsNotReady) {
  std::map<char, dos::DriveSpec> extra;
  extra['B'] = dos::DriveSpec{dos::DriveSpec::Kind::DisketteBox, "/nonexistent/box", "1.44M"};
  brim_test::TempDos t(false, nullptr, extra);
  for (const RemovableCall& c : removable_calls())
    EXPECT_EQ(c.call(t.dos, 'B'), dos::kNotReady) << c.name;
}

}  // namespace
