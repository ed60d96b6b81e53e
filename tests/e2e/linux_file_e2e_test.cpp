// What a Linux file keeps through an archive run with /DEL and back,
// through the real brim headless: its permission bits (less the umask of
// the restoring run, never wider), the bits of a folder the restore makes,
// and its modification time to the nanosecond; by every way of restoring.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "e2e/harness.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using brim_test::read_file;
using brim_test::write_file;
using e2e::any_screen;

// Nanoseconds of a time that is an odd second, which DOS cannot keep.
constexpr int64_t kSecond = 1600000000 + 5 * 3600 + 7;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}
int64_t mtime_ns(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
void set_mtime_ns(const fs::path& p, int64_t ns) {
  const timespec t[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0) << p;
}

struct Kept {
  const char* name;
  unsigned mode;
  int64_t mtime_ns;
};
const Kept kFiles[] = {
    {"PRIVATE.TXT", 0600, kSecond * 1000000000 + 123456789},
    {"GROUP.TXT", 0640, kSecond * 1000000000 + 1},
    {"TOOL.SH", 0700, (kSecond + 60) * 1000000000 + 999999999},
    {"SCRIPT.SH", 0755, (kSecond + 120) * 1000000000},
    {"PLAIN.TXT", 0644, (kSecond + 3) * 1000000000 + 500000000},
    // A host name of its own: restored through a handle, not behind.
    {"Private Notes.txt", 0600, (kSecond + 9) * 1000000000 + 42},
};

class LinuxFileE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  fs::path a() const { return box.root() / "a"; }
  fs::path c(const std::string& rel) const { return box.c() / rel; }

  LinuxFileE2E() {
    fs::create_directories(a());
    box.drives = "C=" + box.c().string() + ";A=" + a().string();
    with_umask("022");
  }
  void with_umask(const std::string& mask) {
    box.launcher = "sh -c 'umask " + mask + "; exec \"$0\" \"$@\"'";
  }
  // The files of kFiles in DATA (a folder of mode 0750), archived with /DEL.
  void archive_and_delete() {
    fs::create_directories(c("DATA"));
    for (const Kept& k : kFiles) {
      write_file(c("DATA/") / k.name, std::string("contents of ") + k.name);
      fs::permissions(c("DATA/") / k.name, fs::perms(k.mode));
      set_mtime_ns(c("DATA/") / k.name, k.mtime_ns);
    }
    fs::permissions(c("DATA"), fs::perms(0750));
    e2e::Run r =
        box.run({"N", "ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/BA", "/S", "/ND", "/DEL"});
    ASSERT_TRUE(r.status == 0 || r.status == 99) << r.status << r.err << r.last().text();
    for (const Kept& k : kFiles) ASSERT_FALSE(fs::exists(c("DATA/") / k.name)) << k.name;
  }
  // Every file back in `dir` with its contents, bits less `umask` and
  // exact time.
  void expect_kept(const fs::path& dir, unsigned umask, const e2e::Run& r) {
    for (const Kept& k : kFiles) {
      SCOPED_TRACE(k.name);
      ASSERT_EQ(read_file(dir / k.name), std::string("contents of ") + k.name)
          << e2e::all_screens(r);
      EXPECT_EQ(mode_of(dir / k.name), k.mode & ~umask);
      EXPECT_EQ(mtime_ns(dir / k.name), k.mtime_ns);
    }
  }
  void remove_all_files(const fs::path& dir) {
    for (const Kept& k : kFiles) fs::remove(dir / k.name);
  }
  e2e::Run restore_all(const std::vector<std::string>& form = {}) {
    std::vector<std::string> keys{"R"};
    keys.insert(keys.end(), form.begin(), form.end());
    keys.insert(keys.end(), {"F10", "R", "ENTER", "ENTER", "E"});
    return box.run(keys);
  }
};

TEST_F(LinuxFileE2E, BitsAndExactTimesComeBackThroughTheMenuRestore) {
  archive_and_delete();
  fs::remove(c("DATA"));  // the restore makes the folder again, with its bits
  const e2e::Run r = restore_all();
  EXPECT_TRUE(any_screen(r, "Restore request has been completed successfully."))
      << e2e::all_screens(r);
  expect_kept(c("DATA"), 022, r);
  EXPECT_EQ(mode_of(c("DATA")), 0750u);
}

TEST_F(LinuxFileE2E, ARestoreOverExistingFilesGivesThemTheArchivedBits) {
  archive_and_delete();
  for (const Kept& k : kFiles) {
    write_file(c("DATA/") / k.name, "newer, but replaced");
    fs::permissions(c("DATA/") / k.name, fs::perms(0666));
  }
  std::string opt = read_file(c("BRIM/BRMVALEX.DAT"));
  ASSERT_EQ(opt.size(), 430u);
  opt[107] = 'Y';  // overwrite without asking
  write_file(c("BRIM/BRMVALEX.DAT"), opt);
  const e2e::Run r = restore_all();
  expect_kept(c("DATA"), 022, r);
}

TEST_F(LinuxFileE2E, TheUmaskOfTheRestoreNarrowsTheBits) {
  archive_and_delete();
  with_umask("027");
  const e2e::Run r = restore_all();
  expect_kept(c("DATA"), 027, r);
}

TEST_F(LinuxFileE2E, BitsComeBackThroughTheZoomedList) {
  archive_and_delete();
  const e2e::Run r = box.run({"R", "F10", "L", "T", "F2", "F10", "ENTER", "ENTER", "E"});
  expect_kept(c("DATA"), 022, r);
}

TEST_F(LinuxFileE2E, BitsComeBackThroughAutomaticRestore) {
  archive_and_delete();
  const e2e::Run r = box.run({"ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/R", "/S"});
  expect_kept(c("DATA"), 022, r);
}

TEST_F(LinuxFileE2E, BitsComeBackInAnotherDirectory) {
  archive_and_delete();
  fs::create_directories(c("ELSE"));
  const e2e::Run r = restore_all({"ENTER", "ENTER", "ENTER", "TEXT C:\\ELSE"});
  expect_kept(c("ELSE"), 022, r);
}

TEST_F(LinuxFileE2E, BitsComeBackAfterTheIndexRebuild) {
  archive_and_delete();
  for (const char* f : {"VALEX.DAT", "VOLIX.DAT", "GRPIX.DAT", "FILIX.DAT"})
    fs::remove(c(std::string("BRIM/BRM") + f));
  e2e::Run rebuilt = box.run({"ESC", "U", "B", "ENTER", "ENTER", "E"});
  ASSERT_TRUE(any_screen(rebuilt, "Index successfully restored")) << e2e::all_screens(rebuilt);
  const e2e::Run r = restore_all();
  expect_kept(c("DATA"), 022, r);
}

// Run as root, the restore gives each file its owner and group back.
TEST_F(LinuxFileE2E, OwnerAndGroupComeBackWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  fs::create_directories(c("DATA"));
  write_file(c("DATA/THEIRS.TXT"), "someone else's");
  ASSERT_EQ(::chown(c("DATA/THEIRS.TXT").c_str(), 4321, 8765), 0);
  e2e::Run r =
      box.run({"N", "ENTER", "ENTER", "ENTER"}, {"C:\\DATA\\*.*", "/BA", "/S", "/ND", "/DEL"});
  ASSERT_FALSE(fs::exists(c("DATA/THEIRS.TXT"))) << e2e::all_screens(r);
  r = restore_all();
  struct stat st {};
  ASSERT_EQ(::stat(c("DATA/THEIRS.TXT").c_str(), &st), 0) << e2e::all_screens(r);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

}  // namespace
