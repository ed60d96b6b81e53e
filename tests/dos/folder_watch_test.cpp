// The folder watch tells which host changes can make a path lead to
// another folder (its lineage) and which only change a folder's entries.
#include "dos/folder_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

TEST(FolderWatch, OnlyFolderChangesAlongAPathMoveItsLineage) {
  struct Case {
    const char* what;
    std::function<void(const std::string& top)> change;
    bool lineage_holds;
    bool deep_entries_hold;
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, true, true},
      {"a file made in the folder",
       [](const std::string& top) { brim_test::write_file(top + "/a/b/new.txt", "x"); }, true,
       false},
      {"a file removed from the folder",
       [](const std::string& top) { fs::remove(top + "/a/b/f.txt"); }, true, false},
      {"a file renamed in a folder above",
       [](const std::string& top) { fs::rename(top + "/a/g.txt", top + "/a/h.txt"); }, true, true},
      {"a file written again in place",
       [](const std::string& top) { brim_test::write_file(top + "/a/b/f.txt", "changed"); }, true,
       true},
      // A folder made takes a name no path led through.
      {"a folder made beside the path",
       [](const std::string& top) { fs::create_directory(top + "/a/c"); }, true, true},
      {"a folder made in the folder",
       [](const std::string& top) { fs::create_directory(top + "/a/b/d"); }, true, false},
      {"a folder beside the path removed",
       [](const std::string& top) {
         fs::create_directory(top + "/a/c");
         fs::remove(top + "/a/c");
       },
       false, true},
      {"a folder moved into a folder above",
       [](const std::string& top) {
         fs::create_directory(top + "/c");
         fs::rename(top + "/c", top + "/a/c");
       },
       false, true},
      // The folder's own entries are as they were: only its lineage tells
      // that its path leads elsewhere now.
      {"a folder above renamed", [](const std::string& top) { fs::rename(top + "/a", top + "/z"); },
       false, true},
      {"the folder removed", [](const std::string& top) { fs::remove_all(top + "/a/b"); }, false,
       false},
      {"the folder replaced by another",
       [](const std::string& top) {
         fs::rename(top + "/a/b", top + "/old");
         fs::create_directory(top + "/a/b");
       },
       false, false},
  };
  // Folders above the temporary one (/tmp, /) are shared with other
  // programs, whose folder changes move the lineage too: a case where it
  // should hold is tried a few times, one clean try being enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool lineage_held = false, deep_held = false;
    for (int attempt = 0; attempt < (c.lineage_holds ? 5 : 1); ++attempt) {
      brim_test::TempDir tmp;
      const std::string top = tmp.path();
      brim_test::write_file(top + "/a/b/f.txt", "f");
      brim_test::write_file(top + "/a/g.txt", "g");
      dos::FolderWatch watch;
      const uint64_t lineage = watch.watch_lineage(top + "/a/b");
      if (lineage == 0) GTEST_SKIP() << "no inotify here";
      const uint64_t deep = watch.generation(top + "/a/b");
      ASSERT_NE(deep, 0u);
      c.change(top);
      watch.catch_up();
      lineage_held = watch.lineage() == lineage;
      deep_held = watch.unchanged(top + "/a/b", deep);
      if (lineage_held) break;
    }
    EXPECT_EQ(lineage_held, c.lineage_holds);
    EXPECT_EQ(deep_held, c.deep_entries_hold);
  }
}

TEST(FolderWatch, APathThatCannotBeWatchedHasNoLineage) {
  brim_test::TempDir tmp;
  dos::FolderWatch watch;
  EXPECT_EQ(watch.watch_lineage(tmp.path() + "/missing"), 0u);
  EXPECT_EQ(watch.watch_lineage("relative/path"), 0u);
  brim_test::write_file(tmp.path() + "/file", "f");
  EXPECT_EQ(watch.watch_lineage(tmp.path() + "/file"), 0u);
}

TEST(FolderWatch, AStoppedWatchHoldsNothingAndWatchesNothing) {
  brim_test::TempDir tmp;
  const std::string top = tmp.path();
  brim_test::write_file(top + "/a/f.txt", "f");
  dos::FolderWatch watch;
  const uint64_t lineage = watch.watch_lineage(top + "/a");
  if (lineage == 0) GTEST_SKIP() << "no inotify here";
  const uint64_t generation = watch.generation(top + "/a");
  watch.stop();
  watch.catch_up();
  EXPECT_NE(watch.lineage(), lineage);
  EXPECT_FALSE(watch.unchanged(top + "/a", generation));
  EXPECT_EQ(watch.watch(top + "/a"), 0u);
  EXPECT_EQ(watch.watch_lineage(top + "/a"), 0u);
  watch.stop();  // twice is harmless
}

}  // namespace
