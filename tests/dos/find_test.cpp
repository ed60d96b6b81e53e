// find-first/find-next: attribute filtering, "." and "..", order, nested
// searches, changes during a search.
#include <gtest/gtest.h>

#include "support/temp_dos.h"

namespace {

using namespace dos::attr;

// Collects names in the order the search gives them, without sorting, so the lists in the tests
// also check the order. Any nonzero result ends the loop, so a search that fails at once looks
// like one with no matches.
std::vector<std::string> find_all(dos::Dos& d, const std::string& pattern, uint8_t attrib) {
  std::vector<std::string> out;
  dos::FindData fd;
  for (int rc = d.find_first(pattern, attrib, fd); rc == 0; rc = d.find_next(fd))
    out.push_back(fd.name);
  return out;
}

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put("C:\\TOP.TXT");
    ASSERT_EQ(t.dos.make_dir("C:\\DIR"), 0);
    put("C:\\DIR\\NORMAL.TXT");
    put("C:\\DIR\\HIDDEN.TXT");
    put("C:\\DIR\\SYSTEM.SYS");
    put("C:\\DIR\\READ.ONL");
    put("C:\\DIR\\NOEXT");
    ASSERT_EQ(t.dos.make_dir("C:\\DIR\\SUB"), 0);
    ASSERT_EQ(t.dos.set_attrib("C:\\DIR\\READ.ONL", kReadOnly), 0);
    // Hidden and system bits need user xattrs on the host. When this call fails, the flag stays
    // false, SYSTEM.SYS is left plain, and the filtering test is skipped.
    xattrs = t.dos.set_attrib("C:\\DIR\\HIDDEN.TXT", kHidden) == 0;
    if (xattrs) {
      ASSERT_EQ(t.dos.set_attrib("C:\\DIR\\SYSTEM.SYS", kSystem), 0);
    }
  }
  void put(const std::string& p) {
    int h;
    ASSERT_EQ(t.dos.create(p, 0, h), 0) << p;
    EXPECT_EQ(0, t.dos.close(h));
  }
  void make_dirs(const std::string& p) {
    std::string acc;
    // Starts after "C:\\" so the root is not made. For C:\\TREE\\A\\X the loop makes C:\\TREE,
    // then C:\\TREE\\A, then the full path, as make_dir needs the parent in place.
    size_t i = 3;
    while (i <= p.size()) {
      size_t j = p.find('\\', i);
      if (j == std::string::npos) j = p.size();
      (void)t.dos.make_dir(p.substr(0, j));  // folders shared by paths exist already
      i = j + 1;
    }
  }
  brim_test::TempDos t;
  bool xattrs = false;
};

TEST_F(FindTest, AttributeFiltering) {
  if (!xattrs) GTEST_SKIP() << "hidden/system need user xattrs";
  using V = std::vector<std::string>;
  // READ.ONL is listed although no bit is asked for: read-only and archive do not filter, as the
  // next check confirms. Hidden, system and directory entries join the plain files only when their
  // bit is given.
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*.*", 0), (V{"NOEXT", "NORMAL.TXT", "READ.ONL"}));
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*.*", kReadOnly | kArchive),
            (V{"NOEXT", "NORMAL.TXT", "READ.ONL"}));
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*.*", kHidden),
            (V{"HIDDEN.TXT", "NOEXT", "NORMAL.TXT", "READ.ONL"}));
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*.*", kSystem),
            (V{"NOEXT", "NORMAL.TXT", "READ.ONL", "SYSTEM.SYS"}));
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*.*", kDirectory),
            (V{".", "..", "NOEXT", "NORMAL.TXT", "READ.ONL", "SUB"}));
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*.*", kDirectory | kHidden | kSystem),
            (V{".", "..", "HIDDEN.TXT", "NOEXT", "NORMAL.TXT", "READ.ONL", "SUB", "SYSTEM.SYS"}));
  // Volume label alone: fixed drives have none; with other bits it is ignored.
  EXPECT_EQ(find_all(t.dos, "C:\\*.*", kVolume), V{});
  EXPECT_EQ(find_all(t.dos, "C:\\*.*", kVolume | kDirectory), (V{"DIR", "TOP.TXT"}));
}

TEST_F(FindTest, PatternsAndDotEntries) {
  using V = std::vector<std::string>;
  // A pattern without an extension matches names without one, so NORMAL.TXT is absent here, unlike
  // with "*.*".
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\*", kDirectory), (V{".", "..", "NOEXT", "SUB"}));
  EXPECT_EQ(find_all(t.dos, "C:\\DIR\\N*.TXT", 0), (V{"NORMAL.TXT"}));
  EXPECT_EQ(find_all(t.dos, "c:/dir/normal.txt", 0), (V{"NORMAL.TXT"}));
  EXPECT_EQ(find_all(t.dos, "C:\\*.*", kDirectory), (V{"DIR", "TOP.TXT"}));  // no dots at the root
  dos::FindData fd;
  // Three failures are kept apart: a good folder with no match, a folder that is not there, and an
  // unknown drive.
  EXPECT_EQ(t.dos.find_first("C:\\DIR\\*.XYZ", 0, fd), dos::kNoMoreFiles);
  EXPECT_EQ(t.dos.find_first("C:\\NODIR\\*.*", 0, fd), dos::kPathNotFound);
  EXPECT_EQ(t.dos.find_first("Q:\\*.*", 0, fd), dos::kInvalidDrive);
  ASSERT_EQ(t.dos.find_first("C:\\DIR\\SUB", kDirectory, fd), 0);
  EXPECT_EQ(fd.attrib & kDirectory, kDirectory);
  EXPECT_EQ(fd.size, 0u);
  // Relative to the current directory.
  ASSERT_EQ(t.dos.change_dir("C:\\DIR"), 0);
  EXPECT_EQ(find_all(t.dos, "NO*", 0), (V{"NOEXT"}));
  EXPECT_EQ(find_all(t.dos, "..\\*.TXT", 0), (V{"TOP.TXT"}));
}

TEST_F(FindTest, NestedSearchesKeepTheirOwnState) {
  make_dirs("C:\\TREE\\A\\X");
  make_dirs("C:\\TREE\\B");
  put("C:\\TREE\\A\\F1");
  put("C:\\TREE\\A\\X\\F2");
  put("C:\\TREE\\B\\F3");
  put("C:\\TREE\\F4");
  std::vector<std::string> seen;
  // A std::function, captured by reference, lets the lambda call itself for each subfolder.
  std::function<void(const std::string&)> walk = [&](const std::string& dir) {
    dos::FindData fd;
    for (int rc = t.dos.find_first(dir + "\\*.*", kDirectory, fd); rc == 0;
         rc = t.dos.find_next(fd)) {
      // Following "." or ".." would walk the same folders without end.
      if (fd.name == "." || fd.name == "..") continue;
      seen.push_back(dir + "\\" + fd.name);
      if (fd.attrib & kDirectory) {
        dos::FindData saved = fd;  // copying saves the search state
        walk(dir + "\\" + fd.name);
        // The searches inside the subfolder have ended by now. With its state back, the outer
        // search goes on after the folder just walked, so B follows everything under A.
        fd = saved;
      }
    }
  };
  walk("C:\\TREE");
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\TREE\\A", "C:\\TREE\\A\\F1", "C:\\TREE\\A\\X",
                                            "C:\\TREE\\A\\X\\F2", "C:\\TREE\\B", "C:\\TREE\\B\\F3",
                                            "C:\\TREE\\F4"}));
}

TEST_F(FindTest, DeletingDuringASearchSkipsNothing) {
  for (const char* n : {"C:\\DEL\\A", "C:\\DEL\\B", "C:\\DEL\\C", "C:\\DEL\\D"}) {
    (void)t.dos.make_dir("C:\\DEL");  // there after the first round
    put(n);
  }
  std::vector<std::string> removed;
  dos::FindData fd;
  // The search must remember its place in a way that outlasts removals. If it counted entries in
  // the shrinking folder, removing A would put B first and the next step would land on C.
  for (int rc = t.dos.find_first("C:\\DEL\\*.*", 0, fd); rc == 0; rc = t.dos.find_next(fd)) {
    ASSERT_EQ(t.dos.remove("C:\\DEL\\" + fd.name), 0);
    removed.push_back(fd.name);
  }
  EXPECT_EQ(removed, (std::vector<std::string>{"A", "B", "C", "D"}));
  // Succeeds only if the loop left nothing behind, since a folder that is not empty is refused.
  EXPECT_EQ(t.dos.remove_dir("C:\\DEL"), 0);
}

TEST_F(FindTest, HostChangesBetweenCallsAreSeen) {
  dos::FindData fd;
  ASSERT_EQ(t.dos.find_first("C:\\DIR\\*.*", 0, fd), 0);
  // The file appears after the search has begun. Its name sorts after the others in the folder, so
  // it still lies ahead of the search.
  brim_test::write_file(t.c_root + "/DIR/ZZZ.NEW", "new");
  std::vector<std::string> rest;
  while (t.dos.find_next(fd) == 0) rest.push_back(fd.name);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), "ZZZ.NEW");
}

TEST(FindMemory, VolumeLabelOnlyWhenAskedAlone) {
  brim_test::TempDos t;
  auto& a = t.mount_memory('A');
  a.set_label("BACKUP 0001");
  int h;
  ASSERT_EQ(t.dos.create("A:\\FILE.DAT", 0, h), 0);
  EXPECT_EQ(0, t.dos.close(h));
  dos::FindData fd;
  // With the volume bit alone the label is the single result and FILE.DAT is left out. Adding the
  // hidden bit below turns this round: the label goes and the file is listed.
  ASSERT_EQ(t.dos.find_first("A:\\*.*", kVolume, fd), 0);
  EXPECT_EQ(fd.name, "BACKUP 0001");
  EXPECT_EQ(fd.attrib, kVolume);
  EXPECT_EQ(t.dos.find_next(fd), dos::kNoMoreFiles);
  EXPECT_EQ(find_all(t.dos, "A:\\*.*", kVolume | kHidden), std::vector<std::string>{"FILE.DAT"});
}

}  // namespace
