// Diskette drives as a user meets them at the mount prompt: a blank that is
// write-protected, tried again and again; a diskette the drive cannot
// format at the catalogue's capacity.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/records.h"
#include "e2e/harness.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using brim_test::read_file;
using brim_test::write_file;

std::string dump(const e2e::Run& run) { return e2e::all_screens(run) + run.err; }

int count_screens(const e2e::Run& run, const std::string& text) {
  int n = 0;
  bool before = false;
  for (const auto& s : run.screens) {
    const bool now = s.contains(text);
    n += now && !before;  // one box may wait on several screens
    before = now;
  }
  return n;
}

struct Drives {
  e2e::Sandbox box;
  std::string brim_disk = e2e::shell_quote(e2e::brim_disk_path().string());

  void disk(const std::string& args) {
    ASSERT_EQ(e2e::sh("BRIMVALE_DRIVES=" + e2e::shell_quote(box.drives) + " " + brim_disk + " " +
                      args + " >/dev/null"),
              0)
        << args;
  }
  void options(char diskcap = '3') {
    catalog::AOPTREC o;
    o.ctype = '1';
    o.delafter = 'N';
    o.autorest = 'N';
    o.descr = {'N', 0};
    o.expprompt = 'N';
    o.grpmode = 'N';
    o.sounds = {'N', 0};
    o.diskcap = diskcap;
    auto b = catalog::encode(o);
    write_file(box.c() / "BRIM" / "BRMVALEX.DAT", std::string(b.begin(), b.end()));
  }
};

// Each try at a write-protected blank ends as the first: the format finds
// the protection and says so, and the prompt comes back; never a DOS error
// box from a blank taken for formatted.
TEST(DisketteDriveE2e, WriteProtectedBlankRetriedThreeTimesSaysSoEachTime) {
  Drives t;
  t.box.drives = "C=" + t.box.c().string() + ";A=diskette:" + t.box.box().string();
  t.disk("new --unformatted BLANK");
  t.disk("insert A: BLANK");
  t.disk("protect BLANK");
  t.options();
  write_file(t.box.c() / "DATA" / "A.TXT", "some text\r\n");
  // Enter at the prompt, Enter on the message: three times; then the keys
  // run out at the prompt.
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) keys.insert(keys.end(), {"ENTER", "ENTER"});
  auto run = t.box.run(keys, {"C:\\DATA\\*.*", "/P/ND"});
  EXPECT_EQ(run.status, 99) << dump(run);
  EXPECT_EQ(count_screens(run, "Diskette was write-protected."), 3) << dump(run);
  EXPECT_FALSE(e2e::any_screen(run, "General failure")) << dump(run);
  EXPECT_TRUE(run.last().contains("Insert NEW archive diskette 1")) << dump(run);
  EXPECT_EQ(read_file(t.box.box() / "BLANK.IMG"), std::string(1474560, '\0'));
}

// A device whose size is fixed (a file standing in for a USB drive's
// medium would take any size; a loop device does not) cannot format a
// 720K diskette on a 1.44M medium: the message names the capacity.
TEST(DisketteDriveE2e, FixedSizeDeviceNamesTheCapacityItCannotFormat) {
  Drives t;
  const fs::path img = t.box.root() / "medium.img";
  write_file(img, std::string(1474560, '\0'));
  std::string dev;
  {
    FILE* p = ::popen(
        ("losetup -f --show " + e2e::shell_quote(img.string()) + " 2>/dev/null").c_str(), "r");
    char buf[64] = {};
    if (p) {
      if (std::fgets(buf, sizeof buf, p)) dev = buf;
      ::pclose(p);
    }
    while (!dev.empty() && (dev.back() == '\n')) dev.pop_back();
  }
  if (dev.rfind("/dev/", 0) != 0)
    GTEST_SKIP() << "no loop device here (losetup needs root and /dev/loop*)";
  t.box.drives = "C=" + t.box.c().string() + ";A=device:" + dev;
  t.options('2');  // 720K: the low capacity of a 1.44M drive
  write_file(t.box.c() / "DATA" / "A.TXT", "some text\r\n");
  auto run = t.box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/P/ND"});
  e2e::sh("losetup -d " + dev);
  EXPECT_TRUE(e2e::any_screen(run, "cannot be formatted as 720K")) << dump(run);
  EXPECT_FALSE(e2e::any_screen(run, "Diskette is unusable.")) << dump(run);
  EXPECT_TRUE(run.last().contains("Insert NEW archive diskette 1")) << dump(run);
}

}  // namespace
