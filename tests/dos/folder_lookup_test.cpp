// Fixed drives remember the folders a path leads through; these tests change
// the host tree behind the drive's back between two DOS calls and check that
// the next call sees the tree as it is, and that the drive's own folder
// changes carry the folders below them along.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "dos/fixed_drive.h"
#include "dos/host_names.h"
#include "support/temp_dos.h"

namespace fs = std::filesystem;

namespace {

// The file's contents, or "error N" when it cannot be opened.
std::string contents(dos::Dos& d, const std::string& path) {
  int h;
  if (int rc = d.open(path, dos::OpenMode::Read, h)) return "error " + std::to_string(rc);
  std::string out;
  char buf[64];
  uint32_t n;
  while (d.read(h, buf, sizeof buf, n) == 0 && n) out.append(buf, n);
  EXPECT_EQ(d.close(h), 0);
  return out;
}

const std::string kPathNotFound = "error " + std::to_string(dos::kPathNotFound);

struct Change {
  const char* what;
  std::function<void(const std::string& root, const std::string& outside)> apply;
  std::string seen;  // contents of C:\TREE\SUB\F.TXT afterwards
};

TEST(FolderLookup, ChangesBehindTheDrivesBackAreSeenOnTheNextCall) {
  const std::vector<Change> changes = {
      {"folder renamed",
       [](const std::string& r, const std::string&) {
         fs::rename(r + "/TREE/SUB", r + "/TREE/S2");
       },
       kPathNotFound},
      {"upper folder renamed",
       [](const std::string& r, const std::string&) { fs::rename(r + "/TREE", r + "/OTHER"); },
       kPathNotFound},
      {"folder removed",
       [](const std::string& r, const std::string&) { fs::remove_all(r + "/TREE/SUB"); },
       kPathNotFound},
      {"folder replaced by another",
       [](const std::string& r, const std::string&) {
         fs::rename(r + "/TREE/SUB", r + "/OLD");
         brim_test::write_file(r + "/TREE/SUB/F.TXT", "replaced");
       },
       "replaced"},
      {"upper folder replaced by another",
       [](const std::string& r, const std::string&) {
         fs::rename(r + "/TREE", r + "/OLD");
         brim_test::write_file(r + "/TREE/SUB/F.TXT", "replaced");
       },
       "replaced"},
      {"folder replaced by a link inside the root",
       [](const std::string& r, const std::string&) {
         fs::remove_all(r + "/TREE/SUB");
         fs::create_directory_symlink(r + "/IN", r + "/TREE/SUB");
       },
       kPathNotFound},  // links are never followed
      {"folder replaced by a link out of the root",
       [](const std::string& r, const std::string& out) {
         fs::remove_all(r + "/TREE/SUB");
         fs::create_directory_symlink(out, r + "/TREE/SUB");
       },
       kPathNotFound},
      {"upper folder replaced by a link out of the root",
       [](const std::string& r, const std::string& out) {
         fs::remove_all(r + "/TREE");
         fs::create_directory_symlink(fs::path(out).parent_path(), r + "/TREE");
       },
       kPathNotFound},
      {"folder moved away and replaced by a link to an ancestor",
       [](const std::string& r, const std::string&) {
         fs::rename(r + "/TREE/SUB", r + "/MOVED");
         fs::create_directory_symlink(r, r + "/TREE/SUB");
       },
       kPathNotFound},
      {"folder replaced by a file",
       [](const std::string& r, const std::string&) {
         fs::remove_all(r + "/TREE/SUB");
         brim_test::write_file(r + "/TREE/SUB", "file");
       },
       kPathNotFound},
      {"the drive's root replaced by another",
       [](const std::string& r, const std::string&) {
         fs::rename(r, r + ".old");
         brim_test::write_file(r + "/TREE/SUB/F.TXT", "replaced");
       },
       "replaced"},
      {"the folder's file replaced",
       [](const std::string& r, const std::string&) {
         fs::rename(r + "/TREE/SUB/F.TXT", r + "/TREE/F.OLD");
         brim_test::write_file(r + "/TREE/SUB/F.TXT", "new file");
       },
       "new file"},
  };
  // Watched, and with the watch stopped after the first looks (as a run
  // stops it once it has read its files).
  for (const bool stopped : {false, true})
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(stopped ? "watch stopped" : "watched");
      brim_test::TempDos t;
      const std::string outside = t.scratch() + "/outside/SUB";
      brim_test::write_file(t.c_root + "/TREE/SUB/F.TXT", "original");
      brim_test::write_file(t.c_root + "/IN/F.TXT", "inside");
      brim_test::write_file(t.c_root + "/F.TXT", "root");
      brim_test::write_file(outside + "/F.TXT", "outside");
      ASSERT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), "original");
      ASSERT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), "original");
      if (stopped) t.dos.stop_watching();
      c.apply(t.c_root, outside);
      EXPECT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), c.seen);
      // A drive that never saw the tree before agrees.
      dos::Dos fresh({});
      fresh.mount('C', dos::make_fixed_drive(t.c_root));
      EXPECT_EQ(contents(fresh, "C:\\TREE\\SUB\\F.TXT"), c.seen);
    }
}

// A folder known under a lower-case host name gives its DOS name up to an
// upper-case spelling made later by another program.
TEST(FolderLookup, AnUpperCaseSpellingMadeLaterTakesTheName) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/tree/sub/F.TXT", "lower");
  ASSERT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), "lower");
  ASSERT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), "lower");
  brim_test::write_file(t.c_root + "/tree/SUB/F.TXT", "upper inner");
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), "upper inner");
  brim_test::write_file(t.c_root + "/TREE/SUB/F.TXT", "upper");
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\SUB\\F.TXT"), "upper");
}

// Folders known by host names of their own (aliases, lower case) are
// remembered too: a change in a folder whose listing gave a component is
// seen on the next call, as a drive that never saw the tree sees it.
TEST(FolderLookup, ChangesToFoldersThatNamedAComponentAreSeenOnTheNextCall) {
  // Two folder names sharing their first alias: the one first in byte order
  // takes it.
  std::string first, later;
  for (int i = 0; first.empty(); ++i)
    for (int j = 0; j < i && first.empty(); ++j) {
      const std::string a = "sub dir " + std::to_string(100 + j),
                        b = "sub dir " + std::to_string(100 + i);
      if (dos::dos_alias(a, 0) == dos::dos_alias(b, 0))
        first = std::min(a, b), later = std::max(a, b);
    }
  const std::string path =
      "C:\\" + dos::dos_alias("Long Tree", 0) + "\\" + dos::dos_alias(later, 0) + "\\F.TXT";
  const std::vector<Change> changes = {
      {"a name first in byte order takes the alias",
       [&](const std::string& r, const std::string&) {
         brim_test::write_file(r + "/Long Tree/" + first + "/F.TXT", "first");
       },
       "first"},
      {"an upper-case spelling of the top folder's alias appears",
       [&](const std::string& r, const std::string&) {
         brim_test::write_file(
             r + "/" + dos::dos_alias("Long Tree", 0) + "/" + dos::dos_alias(later, 0) + "/F.TXT",
             "spelt");
       },
       "spelt"},
      {"the folder renamed",
       [&](const std::string& r, const std::string&) {
         fs::rename(r + "/Long Tree/" + later, r + "/Long Tree/elsewhere");
       },
       kPathNotFound},
      {"the folder replaced by another",
       [&](const std::string& r, const std::string&) {
         fs::rename(r + "/Long Tree/" + later, r + "/old");
         brim_test::write_file(r + "/Long Tree/" + later + "/F.TXT", "replaced");
       },
       "replaced"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    brim_test::TempDos t;
    brim_test::write_file(t.c_root + "/Long Tree/" + later + "/F.TXT", "original");
    ASSERT_EQ(contents(t.dos, path), "original");
    ASSERT_EQ(contents(t.dos, path), "original");
    c.apply(t.c_root, "");
    EXPECT_EQ(contents(t.dos, path), c.seen);
    dos::Dos fresh({});
    fresh.mount('C', dos::make_fixed_drive(t.c_root));
    EXPECT_EQ(contents(fresh, path), c.seen);
  }
}

// A folder's listing stays in use while the folder is unchanged; a name
// another program adds is seen on the next call even when it puts the
// folder's mtime back, as the files of a copy or an unpacked archive do.
TEST(FolderLookup, ANameAddedWithTheFoldersTimePutBackIsSeen) {
  std::string first, later;
  for (int i = 0; first.empty(); ++i)
    for (int j = 0; j < i && first.empty(); ++j) {
      const std::string a = "report " + std::to_string(100 + j) + ".txt",
                        b = "report " + std::to_string(100 + i) + ".txt";
      if (dos::dos_alias(a, 0) == dos::dos_alias(b, 0))
        first = std::min(a, b), later = std::max(a, b);
    }
  brim_test::TempDos t;
  const std::string folder = t.c_root + "/DOCS";
  brim_test::write_file(folder + "/" + later, "later");
  // Stamped well in the past, so its listing counts as settled.
  const auto old_time = fs::last_write_time(folder) - std::chrono::hours(24);
  fs::last_write_time(folder, old_time);
  const std::string path = "C:\\DOCS\\" + dos::dos_alias(later, 0);
  ASSERT_EQ(contents(t.dos, path), "later");
  ASSERT_EQ(contents(t.dos, path), "later");
  brim_test::write_file(folder + "/" + first, "first");
  fs::last_write_time(folder, old_time);
  EXPECT_EQ(contents(t.dos, path), "first");
}

TEST(FolderLookup, TheDrivesOwnFolderChangesMoveTheLookupsBelowThem) {
  brim_test::TempDos t;
  brim_test::write_file(t.c_root + "/TREE/SUB/DEEP/F.TXT", "deep");
  ASSERT_EQ(contents(t.dos, "C:\\TREE\\SUB\\DEEP\\F.TXT"), "deep");
  ASSERT_EQ(t.dos.rename("C:\\TREE\\SUB", "C:\\TREE\\NEW"), 0);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\SUB\\DEEP\\F.TXT"), kPathNotFound);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\NEW\\DEEP\\F.TXT"), "deep");
  // A new folder of the old name leads to what it holds, not to the moved one.
  ASSERT_EQ(t.dos.make_dir("C:\\TREE\\SUB"), 0);
  ASSERT_EQ(t.dos.make_dir("C:\\TREE\\SUB\\DEEP"), 0);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\SUB\\DEEP\\F.TXT"),
            "error " + std::to_string(dos::kFileNotFound));
  // Files made below the moved folder land in it.
  int h;
  ASSERT_EQ(t.dos.create("C:\\TREE\\NEW\\DEEP\\G.TXT", 0, h), 0);
  EXPECT_EQ(t.dos.close(h), 0);
  EXPECT_TRUE(fs::exists(t.c_root + "/TREE/NEW/DEEP/G.TXT"));
  // Renamed back behind the drive's back, then by the drive.
  fs::rename(t.c_root + "/TREE/NEW/DEEP", t.c_root + "/TREE/NEW/DEEP2");
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\NEW\\DEEP\\F.TXT"), kPathNotFound);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\NEW\\DEEP2\\F.TXT"), "deep");
  ASSERT_EQ(t.dos.rename("C:\\TREE\\NEW\\DEEP2", "C:\\TREE\\NEW\\DEEP"), 0);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\NEW\\DEEP\\F.TXT"), "deep");
  // Removed and made again by the drive: empty.
  ASSERT_EQ(t.dos.remove("C:\\TREE\\NEW\\DEEP\\F.TXT"), 0);
  ASSERT_EQ(t.dos.remove("C:\\TREE\\NEW\\DEEP\\G.TXT"), 0);
  ASSERT_EQ(t.dos.remove_dir("C:\\TREE\\NEW\\DEEP"), 0);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\NEW\\DEEP\\F.TXT"), kPathNotFound);
  ASSERT_EQ(t.dos.make_dir("C:\\TREE\\NEW\\DEEP"), 0);
  EXPECT_EQ(contents(t.dos, "C:\\TREE\\NEW\\DEEP\\F.TXT"),
            "error " + std::to_string(dos::kFileNotFound));
}

bool has_dosattrib(const std::string& host) {
  char buf[16];
  return ::getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf) >= 0;
}

TEST(FolderLookup, NewFilesCarryDosAttribOnlyWhenItSaysSomething) {
  brim_test::TempDos t;
  const std::string probe = t.c_root + "/probe";
  brim_test::write_file(probe, "");
  if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user xattrs";
  struct Case {
    const char* name;
    uint8_t given, read_back;
    bool stored;
  };
  const Case cases[] = {
      {"PLAIN.TXT", 0, dos::attr::kArchive, false},
      {"ARCH.TXT", dos::attr::kArchive, dos::attr::kArchive, false},
      {"RO.TXT", dos::attr::kReadOnly, dos::attr::kReadOnly | dos::attr::kArchive, false},
      {"HID.TXT", dos::attr::kHidden, dos::attr::kHidden | dos::attr::kArchive, true},
      {"SYS.TXT", dos::attr::kSystem, dos::attr::kSystem | dos::attr::kArchive, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int h;
    ASSERT_EQ(t.dos.create(std::string("C:\\") + c.name, c.given, h), 0);
    EXPECT_EQ(t.dos.close(h), 0);
    uint8_t a = 0xFF;
    ASSERT_EQ(t.dos.get_attrib(std::string("C:\\") + c.name, a), 0);
    EXPECT_EQ(a, c.read_back);
    EXPECT_EQ(has_dosattrib(t.c_root + "/" + c.name), c.stored);
  }
  // Made again over a hidden file: the hidden bit goes.
  int h;
  ASSERT_EQ(t.dos.create("C:\\HID.TXT", 0, h), 0);
  EXPECT_EQ(t.dos.close(h), 0);
  uint8_t a = 0xFF;
  ASSERT_EQ(t.dos.get_attrib("C:\\HID.TXT", a), 0);
  EXPECT_EQ(a, dos::attr::kArchive);
}

}  // namespace
