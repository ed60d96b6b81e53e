// Diskette drives as a user meets them at the mount prompt: a blank that is
// write-protected, tried again and again; a diskette the drive cannot
// format at the catalogue's capacity.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/records.h"
#include "dos/diskette/box.h"
#include "dos/diskette/fat12.h"
#include "e2e/harness.h"
#include "support/files.h"
#include "support/test_data.h"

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
  void options(char diskcap = '3', char ctype = '1') {
    catalog::AOPTREC o = e2e::quiet_options();
    o.ctype = ctype;
    o.diskcap = diskcap;
    e2e::write_options(box, o);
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
  // The failed formats leave no cylinder count ("80") under the disk
  // statistics, and an empty bar.
  bool failed = false;
  for (const auto& s : run.screens) {
    failed = failed || s.contains("Diskette was write-protected.");
    if (!failed) continue;
    for (int row = 21; row <= 23; ++row)
      EXPECT_EQ(s.at(row, 43, 35), std::string(35, ' ')) << s.text();
    EXPECT_EQ(s.at(19, 47, 31).find("█"), std::string::npos) << s.text();
  }
  EXPECT_TRUE(failed);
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

namespace {

// Two 360K diskettes formatted in one run (one serial number, one label),
// taken in and out of one loop device by an operator script that reads the
// prompt on the screen file, as a person at a real drive would. An archive
// run fills volume 1 and goes on to volume 2; a restore asks for both; a
// second archive run goes on in the free space of volume 2.
TEST(DisketteDriveE2e, TwinDiskettesSwappedBehindOneLoopDevice) {
  Drives t;
  const fs::path root = t.box.root();
  std::string error;
  const auto* g = dos::fat12::geometry_by_name("360K");
  for (const char* v : {"vol1.img", "vol2.img"})
    ASSERT_TRUE(dos::diskette::create_image((root / v).string(), *g, true, 0x1992ABCD, error))
        << error;
  // The loop device's own file is the drive's slot; the diskettes are kept
  // beside it while they are out.
  write_file(root / "drive.img", read_file(root / "vol1.img"));
  std::string dev;
  {
    FILE* p = ::popen(
        ("losetup -f --show " + e2e::shell_quote((root / "drive.img").string()) + " 2>/dev/null")
            .c_str(),
        "r");
    char buf[64] = {};
    if (p) {
      if (std::fgets(buf, sizeof buf, p)) dev = buf;
      ::pclose(p);
    }
    while (!dev.empty() && dev.back() == '\n') dev.pop_back();
  }
  if (dev.rfind("/dev/", 0) != 0)
    GTEST_SKIP() << "no loop device here (losetup needs root and /dev/loop*)";
  struct Detach {
    std::string dev;
    ~Detach() { e2e::sh("losetup -d " + dev); }
  } detach{dev};
  write_file(root / "current", "1\n");
  const std::string q = e2e::shell_quote(root.string());
  write_file(root / "op.sh",
             "r=" + q + "; dev=" + dev +
                 "\n"
                 "n=$(tail -n 26 \"$r/screen.txt\" | sed -n -e 's/.*Insert NEW archive diskette "
                 "\\([0-9]*\\).*/\\1/p' -e 's/.*Insert archive disk \\([0-9]*\\).*/\\1/p' | "
                 "head -n 1)\n"
                 "[ -n \"$n\" ] || exit 0\n"
                 "cur=$(cat \"$r/current\")\n"
                 "[ \"$n\" = \"$cur\" ] && exit 0\n"
                 "dd if=$dev of=\"$r/vol$cur.img\" bs=512 conv=notrunc status=none\n"
                 "dd if=\"$r/vol$n.img\" of=$dev bs=512 conv=notrunc status=none\n"
                 "echo $n > \"$r/current\"\n"
                 "echo \"$cur -> $n\" >> \"$r/swaps\"\n");
  const std::string op = "RUN sh " + e2e::shell_quote((root / "op.sh").string());
  t.box.drives = "C=" + t.box.c().string() + ";A=device-360K:" + dev;
  t.options('0', 'N');  // stored: the new file's bytes show on volume 2 as they are
  std::map<std::string, std::string> files;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    files[name] = brim_test::random_bytes(150000, unsigned(i) + 1);
    write_file(t.box.c() / "DATA" / name, files[name]);
  }
  std::vector<std::string> keys;
  for (int i = 0; i < 4; ++i) keys.insert(keys.end(), {op, "ENTER"});
  auto first = t.box.run(keys, {"C:\\DATA\\*.*", "/P", "/ND", "/BA"});
  ASSERT_EQ(first.status, 0) << dump(first);
  ASSERT_EQ(read_file(root / "swaps"), "1 -> 2\n") << dump(first);

  for (const auto& [name, bytes] : files) fs::remove(t.box.c() / "DATA" / name);
  auto restore = t.box.run({"R", "F10", "R", op, "ENTER", op, "ENTER"});
  EXPECT_EQ(read_file(root / "swaps"), "1 -> 2\n2 -> 1\n1 -> 2\n") << dump(restore);
  for (const auto& [name, bytes] : files)
    EXPECT_TRUE(read_file(t.box.c() / "DATA" / name) == bytes) << name << "\n" << dump(restore);

  write_file(t.box.c() / "DATA" / "NEW.TXT", "written after the restore\r\n");
  auto again = t.box.run({op, "ENTER", op, "ENTER"}, {"C:\\DATA\\NEW.TXT", "/ND", "/BA"});
  EXPECT_EQ(again.status, 0) << dump(again);
  EXPECT_TRUE(e2e::any_screen(again, "Insert archive disk 2")) << dump(again);
  e2e::sh("dd if=" + dev + " of=" + e2e::shell_quote((root / "vol2.img").string()) +
          " bs=512 conv=notrunc status=none");
  std::string listing;
  EXPECT_EQ(0, e2e::sh("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n " +
                       e2e::shell_quote((root / "vol2.img").string()) + " >/dev/null"));
  const std::string vol2 = read_file(root / "vol2.img");
  EXPECT_NE(vol2.find("written after the restore"), std::string::npos) << "NEW.TXT on volume 2";
}

}  // namespace
