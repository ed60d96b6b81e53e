/*
 * Drives the directory routines through real calls on a temporary DOS, where C: is a host
 * directory and A: a diskette held in memory. The fixture's one DirState carries the walk, its
 * queue, the preset start and the reporter from call to call. DIRWALK takes a mode: 0 opens a walk
 * and gives the first directory, 1 steps to the next, 2 ends it. Between steps DIRWALK_ENTRY lists
 * the directory the walk stands in. The other tests clear a drive, delete a tree, make paths and
 * set attributes, then look at the disk, the reporter's lines or the console.
 */
#include "housekeeping/dirwalk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/report.h"
#include "diskette/helpers.h"
#include "support/reporter.h"
#include "support/temp_dos.h"

namespace {

using namespace housekeeping;
using diskette_test::fixed_clock;
using diskette_test::looping_image;
using diskette_test::Raiser;

using brim_test::RecordingReporter;

class DirTest : public ::testing::Test {
 protected:
  // The constructor body runs once all members exist, so rep's address is good here although rep
  // is declared after st.
  DirTest() { st.reporter = &rep; }
  // A failing ASSERT in this helper and in file() leaves the helper alone; the test is marked
  // failed but goes on.
  void mkdir(const std::string& p) { ASSERT_EQ(t.dos.make_dir(p), 0) << p; }
  void file(const std::string& p, const std::string& data = "x") {
    int h;
    ASSERT_EQ(t.dos.create(p, 0, h), 0) << p;
    uint32_t w;
    ASSERT_EQ(t.dos.write(h, data.data(), uint32_t(data.size()), w), 0);
    ASSERT_EQ(t.dos.close(h), 0);
  }
  // Holds for files and directories alike; a failure of get_attrib for whatever reason counts as
  // absent.
  bool exists(const std::string& p) {
    uint8_t a;
    return t.dos.get_attrib(p, a) == 0;
  }

  // Every directory of a walk with the names of its entries.
  std::vector<std::string> walk(char drive) {
    std::vector<std::string> seen;
    std::string path;
    EXPECT_EQ(DIRWALK(st, 0, drive, path), 0);
    // One line per directory, such as "C:\A\B: . .. IN.DAT X". The entries are read to the end
    // before the next step.
    do {
      std::string line = path + ":";
      DirEntry e;
      while (DIRWALK_ENTRY(t.dos, st, e) == 0) line += " " + e.name;
      seen.push_back(line);
    } while (DIRWALK(st, 1, drive, path) == 0);
    // Ending is accepted even after the walk has run out by itself.
    EXPECT_EQ(DIRWALK(st, 2, drive, path), 0);
    return seen;
  }

  brim_test::TempDos t;
  DirState st;
  RecordingReporter rep;
};

TEST(WalkOrder, BackslashSortsBelowEveryNameCharacter) {
  // Listed in the expected order, so i < j is the answer for each pair, and a path never comes
  // before itself. Plain character order would differ: "!" (0x21), "-" (0x2D) and "B" (0x42) are
  // all below the backslash (0x5C), which would put C:\A!, C:\A-B and C:\AB ahead of C:\A\B.
  const char* ordered[] = {"C:\\A",  "C:\\A\\B", "C:\\A\\B\\X", "C:\\A\\C",
                           "C:\\A!", "C:\\A-B",  "C:\\AB",      "C:\\B"};
  for (size_t i = 0; i < std::size(ordered); ++i)
    for (size_t j = 0; j < std::size(ordered); ++j)
      EXPECT_EQ(walk_order_before(ordered[i], ordered[j]), i < j)
          << ordered[i] << " " << ordered[j];
}

TEST_F(DirTest, WalkVisitsEachSubtreeRightAfterItsDirectory) {
  // AB is made before A, yet the walk must finish A and all below it first.
  mkdir("C:\\AB");
  mkdir("C:\\A");
  mkdir("C:\\A\\C");
  mkdir("C:\\A\\B");
  mkdir("C:\\A\\B\\X");
  file("C:\\TOP.TXT");
  file("C:\\A\\B\\IN.DAT");
  // A lower-case drive letter comes back as "C:" in the paths.
  auto seen = walk('c');
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].substr(0, 4), "C:\\:");
  EXPECT_EQ(seen[1].substr(0, 5), "C:\\A:");
  EXPECT_EQ(seen[2], "C:\\A\\B: . .. IN.DAT X");
  EXPECT_EQ(seen[3], "C:\\A\\B\\X: . ..");
  EXPECT_EQ(seen[4], "C:\\A\\C: . ..");
  EXPECT_EQ(seen[5], "C:\\AB: . ..");
  for (const char* name : {" A", " AB", " TOP.TXT"})
    EXPECT_NE(seen[0].find(name), std::string::npos) << seen[0];
}

TEST_F(DirTest, PresetStartIsUsedOnce) {
  mkdir("C:\\WORK");
  mkdir("C:\\WORK\\SUB");
  mkdir("C:\\OTHER");
  st.preset_start = "C:\\WORK";
  auto seen = walk('C');
  // The start directory is shown with a closing backslash, the one found below it without.
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\WORK\\: . .. SUB", "C:\\WORK\\SUB: . .."}));
  EXPECT_TRUE(st.preset_start.empty());
  seen = walk('C');
  // The preset is used up, so this walk covers the root, OTHER, WORK and WORK\SUB.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].substr(0, 4), "C:\\:");
}

TEST_F(DirTest, NestedSearchesEachContinueWhereTheyStopped) {
  mkdir("C:\\D");
  for (const char* n : {"C:\\F1.TXT", "C:\\F2.TXT", "C:\\F3.TXT", "C:\\D\\G1", "C:\\D\\G2"})
    file(n);
  std::string path;
  st.preset_start = "C:\\D";
  ASSERT_EQ(DIRWALK(st, 0, 'C', path), 0);

  std::vector<std::string> outer, inner;
  DirEntry e;
  // This search and the walk's listing take turns, one entry each. After three turns the walk has
  // given ".", ".." and "G1", and it goes on to "G2" once the other search has ended.
  int r = DIRFIRST(t.dos, st, "C:\\*.TXT", 0, e);
  while (r == 0) {
    outer.push_back(e.name);
    DirEntry w;
    if (DIRWALK_ENTRY(t.dos, st, w) == 0) inner.push_back(w.name);
    r = DIRNEXT(t.dos, st, e);
  }
  EXPECT_EQ(r, dos::kNoMoreFiles);
  EXPECT_EQ(outer, (std::vector<std::string>{"F1.TXT", "F2.TXT", "F3.TXT"}));
  EXPECT_EQ(inner, (std::vector<std::string>{".", "..", "G1"}));
  while (DIRWALK_ENTRY(t.dos, st, e) == 0) inner.push_back(e.name);
  EXPECT_EQ(inner.back(), "G2");
  EXPECT_EQ(DIRWALK(st, 1, 'C', path), 1);  // no subdirectories were queued
}

TEST_F(DirTest, EndingAWalkDropsItsQueue) {
  mkdir("C:\\A");
  mkdir("C:\\B");
  std::string path;
  ASSERT_EQ(DIRWALK(st, 0, 'C', path), 0);
  DirEntry e;
  while (DIRWALK_ENTRY(t.dos, st, e) == 0) {
  }
  // A and B wait here after the root has been listed. Mode 2 drops them, so the step after it
  // finds nothing and returns 1.
  EXPECT_EQ(st.queue.size(), 2u);
  EXPECT_EQ(DIRWALK(st, 2, 'C', path), 0);
  EXPECT_EQ(DIRWALK(st, 1, 'C', path), 1);
}

TEST_F(DirTest, ClearDriveEmptiesTheDisketteButSparesMarkedDirectories) {
  dos::MemoryDrive& a = t.mount_memory('A');
  (void)a;
  mkdir("A:\\SUB");
  mkdir("A:\\SUB\\DEEP");
  file("A:\\SUB\\DEEP\\F.DAT");
  file("A:\\SUB\\RO.TXT");
  ASSERT_EQ(t.dos.set_attrib("A:\\SUB\\RO.TXT", dos::attr::kReadOnly), 0);
  file("A:\\TOP.DAT");
  file("A:\\HID.DAT");
  ASSERT_EQ(t.dos.set_attrib("A:\\HID.DAT", dos::attr::kHidden | dos::attr::kReadOnly), 0);
  mkdir("A:\\KEEP");
  file("A:\\KEEP\\K.DAT");
  // The hidden mark on a directory spares it with its contents, while the hidden, read-only file
  // above is deleted all the same.
  ASSERT_EQ(t.dos.set_attrib("A:\\KEEP", dos::attr::kHidden), 0);
  ASSERT_EQ(t.dos.change_dir("A:\\SUB"), 0);  // wherever the diskette's current directory is

  std::vector<std::string> window;
  st.wait.open = [&](const std::string& s) { window.push_back(s); };
  st.wait.close = [&] { window.push_back("closed"); };
  EXPECT_EQ(CLEARDRIVE(t.dos, st, 'a'), 0);
  EXPECT_EQ(window, (std::vector<std::string>{"  Deleting files from drive A:  ", "closed"}));
  EXPECT_EQ(t.dos.current_drive(), 'C');

  std::vector<std::string> left;
  dos::FindData f;
  // 0x16 is hidden, system and directory, so leftovers of those kinds would show up too.
  int r = t.dos.find_first("A:\\*.*", 0x16, f);
  for (; r == 0; r = t.dos.find_next(f)) left.push_back(f.name);
  EXPECT_EQ(left, std::vector<std::string>{"KEEP"});
  EXPECT_TRUE(exists("A:\\KEEP\\K.DAT"));
}

TEST_F(DirTest, ClearDriveOnAMissingDriveReports) {
  EXPECT_EQ(CLEARDRIVE(t.dos, st, 'B'), 1);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"Set drive default failed."});
  EXPECT_EQ(t.dos.current_drive(), 'C');
}

TEST_F(DirTest, ClearDriveOfADisketteWhoseDirectoriesLoopDeletesNothing) {
  Raiser raiser;
  auto medium = std::make_unique<dos::diskette::MemoryMedium>(looping_image());
  const std::vector<uint8_t> before = medium->bytes;
  // The drive takes ownership of the medium; this pointer is kept to look at the raw bytes
  // afterwards.
  dos::diskette::MemoryMedium* image = medium.get();
  t.dos.mount('A', std::make_unique<dos::diskette::DisketteDrive>('A', std::move(medium), "1.44M",
                                                                  raiser, fixed_clock));
  file("A:\\TOP.DAT");
  const std::vector<uint8_t> with_top = image->bytes;
  // Shows that a write does reach the image, without which the unchanged bytes below would prove
  // nothing.
  ASSERT_NE(with_top, before);
  EXPECT_EQ(CLEARDRIVE(t.dos, st, 'A'), 2);
  EXPECT_EQ(rep.lines, std::vector<std::string>{"The directories of the disk in drive A: are "
                                                "damaged.  Nothing was deleted."});
  EXPECT_TRUE(image->bytes == with_top);
  EXPECT_TRUE(exists("A:\\TOP.DAT"));
  EXPECT_EQ(t.dos.current_drive(), 'C');
}

TEST_F(DirTest, DeltreeRemovesADirectoryAndEverythingInIt) {
  mkdir("C:\\T");
  mkdir("C:\\T\\U");
  file("C:\\T\\U\\A.TXT");
  file("C:\\T\\B.TXT");
  file("C:\\SIBLING.TXT");
  ASSERT_EQ(t.dos.set_attrib("C:\\T\\B.TXT", dos::attr::kReadOnly), 0);
  // A name without drive or root is taken from the current directory, here the root of C:. The
  // read-only file must not stop the removal.
  DELTREE(t.dos, st, "T");
  EXPECT_FALSE(exists("C:\\T"));
  EXPECT_TRUE(exists("C:\\SIBLING.TXT"));
}

TEST_F(DirTest, MakepathCreatesEveryMissingLevel) {
  mkdir("C:\\A");
  EXPECT_EQ(MAKEPATH(t.dos, "C:\\A\\B\\C"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(t.c_root + "/A/B/C"));
  EXPECT_EQ(MAKEPATH(t.dos, "C:\\A\\B\\C\\"), 0);  // all there already
  EXPECT_EQ(t.console, "");
}

TEST_F(DirTest, MakepathEndsTheProgramWhenALevelCannotBeMade) {
  file("C:\\F");
  try {
    // F is a file, so X, the first missing level, already fails. The message names that level, not
    // the whole path, and Y is never reached.
    MAKEPATH(t.dos, "C:\\F\\X\\Y");
    FAIL() << "no program end";
  } catch (const base::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  // Searching backwards from position 0 can match only at the start, so further console text is
  // allowed.
  EXPECT_EQ(t.console.rfind("Error 3 (No such file or directory) creating directory C:\\F\\X\n", 0),
            0u)
      << t.console;
}

TEST_F(DirTest, EnsuredirNeedsRoomAndChecksEachPathOnce) {
  dos::MemoryDrive& a = t.mount_memory('A');
  a.set_geometry(1, 2999, 1);  // 2999 bytes free
  EXPECT_EQ(ENSUREDIR(t.dos, st, "A:\\NEW\\"), -1);
  EXPECT_EQ(t.console, "Insufficient space on disk to hold directory A:\\NEW\n");
  // 3000 bytes are just enough, as the second spelling of the path shows below; 2999 were refused.
  // The refused path counts as checked too, so its repeat returns 0 without making the directory.
  a.set_geometry(1, 3000, 1);
  EXPECT_EQ(ENSUREDIR(t.dos, st, "A:\\NEW\\"), 0);  // remembered: not looked at again
  EXPECT_FALSE(exists("A:\\NEW"));
  EXPECT_EQ(ENSUREDIR(t.dos, st, "A:\\NEW"), 0);  // another text: checked, and made
  EXPECT_TRUE(exists("A:\\NEW"));

  mkdir("C:\\HAVE");
  ASSERT_EQ(t.dos.change_dir("C:\\HAVE"), 0);
  EXPECT_EQ(ENSUREDIR(t.dos, st, "C:\\"), 0);
  EXPECT_EQ(ENSUREDIR(t.dos, st, "C:\\HAVE\\SUB\\"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(t.c_root + "/HAVE/SUB"));
  mkdir("C:\\OTHER");
  EXPECT_EQ(ENSUREDIR(t.dos, st, "C:\\OTHER"), 0);
  std::string cwd;
  ASSERT_EQ(t.dos.current_dir('C', cwd), 0);
  EXPECT_EQ(cwd, "HAVE");  // the check leaves the current directory as it was
}

TEST_F(DirTest, SetattrGivesDosCodes) {
  file("C:\\F.TXT");
  EXPECT_EQ(SETATTR(t.dos, "C:\\F.TXT", dos::attr::kReadOnly | dos::attr::kHidden), 0);
  uint8_t attrib = 0;
  ASSERT_EQ(t.dos.get_attrib("C:\\F.TXT", attrib), 0);
  // The mask keeps read-only, hidden and system; other bits, such as archive, may be set or not.
  EXPECT_EQ(attrib & 0x07, dos::attr::kReadOnly | dos::attr::kHidden);
  EXPECT_EQ(SETATTR(t.dos, "C:\\NONE.TXT", 0), dos::kFileNotFound);
}

}  // namespace
