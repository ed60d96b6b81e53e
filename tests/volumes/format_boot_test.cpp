// The boot program of formatted diskettes: its place in the boot sector,
// and what a PC does when started from the diskette (under QEMU, when it
// is installed).
#include "volumes/format_boot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "format_fixture.h"
#include "support/files.h"

namespace volumes::testing {
namespace {

namespace fs = std::filesystem;

TEST(FormatBootProgram, FitsBetweenTheBootRecordAndTheSignature) {
  std::span<const uint8_t> program = boot_program();
  ASSERT_EQ(program.size(), 448u);
  std::string bytes(program.begin(), program.end());
  EXPECT_NE(bytes.find("\r\n         No system found to boot\r\n"
                       "Replace diskette and press any key to try again."),
            std::string::npos);
  // The jump at byte 0 (EB 3C) lands on byte 62, the program's first byte;
  // it must be an instruction, not the zero padding.
  EXPECT_NE(program[0], 0);
}

// A scratch folder removed at the end of the test.
struct ScratchDir {
  brim_test::TempDir dir{"brim-format-boot"};
  fs::path path = dir.path();
};

bool qemu_available() { return std::system("command -v qemu-system-i386 >/dev/null 2>&1") == 0; }

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The monitor commands that drive QEMU: dump the text screen every 0.2 s
// until NEEDLE shows (grey on black, so dropping the attribute bytes leaves
// the text), for at most 240 rounds (a minute: an emulated boot on a busy
// machine can take many seconds). With PRESS set, then press Enter and
// wait the same way for a screen that shows NEEDLE but no longer GONE.
constexpr const char* kMonitorScript = R"(
seen() { [ -f "$DUMP" ] && tr -d '\007\000' < "$DUMP" | grep -aqF "$1"; }
wait_for() {
  for i in $(seq 240); do
    sleep 0.2
    echo "pmemsave 0xb8000 4000 \"$DUMP\""
    sleep 0.05
    if seen "$NEEDLE" && ! { [ -n "$1" ] && seen "$1"; }; then return 0; fi
  done
  return 1
}
wait_for "" && [ -n "$PRESS" ] && { echo "sendkey ret"; wait_for "$GONE"; }
echo quit
)";

// Boots QEMU from `floppy` (and `hard_disk` when given) and returns the 25
// rows of the text screen as the monitor script last saw them.
std::vector<std::string> boot_and_read_screen(const ScratchDir& dir, const fs::path& floppy,
                                              const fs::path& hard_disk, const std::string& needle,
                                              const std::string& gone_after_key = {}) {
  fs::path dump = dir.path / "screen.bin";
  fs::path script = dir.path / "monitor.sh";
  std::ofstream(script) << kMonitorScript;
  std::string drives = "-drive file='" + floppy.string() + "',if=floppy,format=raw";
  if (!hard_disk.empty()) drives += " -drive file='" + hard_disk.string() + "',if=ide,format=raw";
  std::string command =
      "DUMP='" + dump.string() + "' NEEDLE='" + needle + "' GONE='" + gone_after_key + "' PRESS='" +
      (gone_after_key.empty() ? "" : "1") + "' bash '" + script.string() +
      "' | timeout 150 qemu-system-i386 -display none -monitor stdio -m 16 -boot a -net none " +
      drives + " > '" + (dir.path / "qemu.log").string() + "' 2>&1";
  std::system(command.c_str());
  std::vector<std::string> rows;
  std::string raw = brim_test::read_file(dump);
  for (int row = 0; row < 25 && size_t(row + 1) * 160 <= raw.size(); ++row) {
    std::string line;
    for (int col = 0; col < 80; ++col) line += raw[size_t(row) * 160 + size_t(col) * 2];
    rows.push_back(line);
  }
  return rows;
}

TEST_F(FormatFixture, BootingTheDisketteWithoutHardDiskAsksForAnotherDiskette) {
  if (!qemu_available()) GTEST_SKIP() << "qemu-system-i386 is not installed";
  FakeDiskette& disk = insert(7);
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
  ScratchDir dir;
  write_file(dir.path / "a.img", disk.image);

  std::vector<std::string> rows = boot_and_read_screen(
      dir, dir.path / "a.img", {}, "Replace diskette and press any key to try again.");
  ASSERT_EQ(rows.size(), 25u) << "no screen dump from QEMU";
  bool found = false;
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    if (rows[r].rfind("         No system found to boot ", 0) == 0 &&
        rows[r + 1].rfind("Replace diskette and press any key to try again. ", 0) == 0)
      found = true;
  }
  std::string screen_text;
  for (const auto& r : rows) screen_text += r + "\n";
  EXPECT_TRUE(found) << screen_text;
}

TEST_F(FormatFixture, BootingTheDisketteRestartsTheBootstrapAfterAKey) {
  if (!qemu_available()) GTEST_SKIP() << "qemu-system-i386 is not installed";
  FakeDiskette& disk = insert(7);
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
  ScratchDir dir;
  write_file(dir.path / "a.img", disk.image);

  // The key sets video mode 2, which clears the BIOS banner, and the
  // restarted bootstrap runs the diskette's program again.
  std::vector<std::string> rows =
      boot_and_read_screen(dir, dir.path / "a.img", {}, "No system found to boot", "SeaBIOS");
  ASSERT_EQ(rows.size(), 25u) << "no screen dump from QEMU";
  std::string screen_text;
  for (const auto& r : rows) screen_text += r + "\n";
  EXPECT_EQ(screen_text.find("SeaBIOS"), std::string::npos) << screen_text;
  EXPECT_NE(screen_text.find("         No system found to boot"), std::string::npos) << screen_text;
}

TEST_F(FormatFixture, BootingTheDisketteStartsTheHardDisk) {
  if (!qemu_available()) GTEST_SKIP() << "qemu-system-i386 is not installed";
  FakeDiskette& disk = insert(7);
  int data = 0, flawed = 0;
  ASSERT_EQ(formatter.FormatDisk('A', true, nullptr, data, flawed), 0);
  ScratchDir dir;
  write_file(dir.path / "a.img", disk.image);
  // A hard disk whose first sector writes "HDOK" (grey on black) to the
  // top left of the text screen and halts:
  //   mov ax,B800h / mov es,ax / mov word [es:0],0748h ... / hlt / jmp $-1
  std::vector<uint8_t> mbr =
      hex("B800B8 8EC0 26C70600004807 26C70602004407 26C70604004F07 26C70606004B07 F4 EBFD");
  mbr.resize(1024 * 1024, 0);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  write_file(dir.path / "c.img", mbr);

  std::vector<std::string> rows =
      boot_and_read_screen(dir, dir.path / "a.img", dir.path / "c.img", "HDOK");
  ASSERT_EQ(rows.size(), 25u) << "no screen dump from QEMU";
  std::string screen_text;
  for (const auto& r : rows) screen_text += r + "\n";
  EXPECT_EQ(rows[0].substr(0, 4), "HDOK") << screen_text;
  EXPECT_EQ(screen_text.find("No system found"), std::string::npos) << screen_text;
}

}  // namespace
}  // namespace volumes::testing
