// The manual selection browser's pieces on a temporary C:: the sort orders,
// display lines and depths, listing a directory (hidden files left out, a
// directory of more than 1501 entries listed in part without ending the
// program), tagging and untagging files and trees against the PR array.
#include <gtest/gtest.h>

#include "manual/manual_browser.h"
#include "support/temp_dos.h"
#include "ui/harness.h"

namespace {

using manual::Entry;
using manual::SortOrder;

Entry file(const std::string& name, uint16_t date, uint16_t time, int32_t size) {
  Entry e;
  e.name = name;
  e.fdate = date;
  e.ftime = time;
  e.fsize = size;
  return e;
}
Entry dir(const std::string& name) {
  Entry e;
  e.name = name;
  e.attribute = dos::attr::kDirectory;
  return e;
}

TEST(ManualSort, DirectoriesFirstThenFilesByTheOrder) {
  const std::vector<Entry> entries = {
      file("B.DOC", 100, 5, 10), dir("ZED"), file("A", 100, 9, 30),   dir(".."),
      file("C.TXT", 200, 1, 20), dir("."),   file("D.DOC", 50, 0, 40)};
  struct Case {
    SortOrder order;
    std::vector<std::string> names;
  } cases[] = {
      {SortOrder::DateDescending, {".", "..", "ZED", "C.TXT", "A", "B.DOC", "D.DOC"}},
      {SortOrder::NameAscending, {".", "..", "ZED", "A", "B.DOC", "C.TXT", "D.DOC"}},
      {SortOrder::SizeDescending, {".", "..", "ZED", "D.DOC", "A", "C.TXT", "B.DOC"}},
      {SortOrder::Extension, {".", "..", "ZED", "A", "B.DOC", "D.DOC", "C.TXT"}},
  };
  for (const Case& c : cases) {
    std::vector<Entry> e = entries;
    manual::sort_entries(e, c.order);
    std::vector<std::string> names;
    for (const Entry& x : e) names.push_back(x.name);
    EXPECT_EQ(names, c.names) << int(c.order);
  }
}

TEST(ManualLines, DisplayLinesAndDepths) {
  // 15 March 1992 (12 << 9 | 3 << 5 | 15), 12:00a.
  const uint16_t d = (12 << 9) | (3 << 5) | 15;
  EXPECT_EQ(manual::display_line(file("LETTER.TXT", d, 0, 1234)),
            "LETTER.TXT     15MAR92   12:00a      1234");
  Entry root = dir(".");
  root.fdate = d;
  EXPECT_EQ(manual::display_line(root), " <ROOT>        15MAR92   12:00a   <DIR>");
  EXPECT_EQ(manual::display_line(dir("..")).substr(0, 9), " <PARENT>");
  EXPECT_EQ(manual::depth_of("C:\\"), 1);
  EXPECT_EQ(manual::depth_of("C:\\DATA"), 2);
  EXPECT_EQ(manual::depth_of("C:\\DATA\\SUB"), 3);
}

struct Reporter : base::Reporter {
  std::vector<std::string> lines;
  void report(const std::string& m) override { lines.push_back(m); }
  void report_dos(const std::string& m, int) override { lines.push_back(m); }
  void report_explained(const std::string& m, int) override { lines.push_back(m); }
};

// A browser on a temporary C: with the toolkit on a key script.
struct Rig {
  brim_test::TempDos t;
  uitest::Rig ui;
  shell::Program p;
  shell::Frame frame;
  housekeeping::DirState dirs;
  archive::ProcessList list;
  manual::Browser b;
  explicit Rig(const std::string& keys = "")
      : ui(keys), p(t.dos, *ui.tk), frame(p), b(p, frame, dirs, list) {}
  // Lists `d` and returns the index of entry `name`.
  int index_of(const std::string& name) {
    for (size_t i = 0; i < b.entries().size(); ++i)
      if (b.entries()[i].name == name) return int(i);
    ADD_FAILURE() << name;
    return 0;
  }
  void list_dir(const std::string& d) {
    b.set_directory(d);
    b.gather();
  }
  std::vector<std::string> pr() const {
    std::vector<std::string> out;
    for (const auto& r : list.pr) out.push_back(r->path);
    return out;
  }
};

TEST(ManualListing, HiddenFilesLeftOutTaggedOnesShownTagged) {
  Rig r;
  r.t.put("C:\\D\\SHOWN.TXT", "x");
  r.t.put("C:\\D\\HIDDEN.TXT", "x");
  ASSERT_EQ(r.t.dos.set_attrib("C:\\D\\HIDDEN.TXT", dos::attr::kHidden), 0);
  r.list_dir("C:\\D");
  std::vector<std::string> names;
  for (const Entry& e : r.b.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "SHOWN.TXT"}));
  EXPECT_EQ(r.b.ARCTAG(r.index_of("SHOWN.TXT")), 0);
  EXPECT_EQ(r.b.ARCTAG(r.index_of(".")), -1);  // the pseudo entries
  r.list_dir("C:\\");
  r.list_dir("C:\\D");
  EXPECT_EQ(r.b.entries()[size_t(r.index_of("SHOWN.TXT"))].tagged, 1);
  EXPECT_EQ(r.b.fx()[size_t(r.index_of("SHOWN.TXT"))].tag, 1);
}

TEST(ManualListing, MoreThan1501EntriesAreListedInPart) {
  Rig r("ENTER\n");
  for (int i = 0; i < 1502; ++i) r.t.put("C:\\BIG\\F" + std::to_string(i) + ".TXT", "");
  r.list_dir("C:\\BIG");
  EXPECT_EQ(r.b.entries().size(), 1501u);
  EXPECT_EQ(r.b.fx().size(), 1501u);
  ASSERT_EQ(r.ui.backend->screens().size(), 1u);
  EXPECT_NE(r.ui.screen(0).find("COPYDATA:  Maximum amount of files met."), std::string::npos);
}

TEST(ManualTagging, TreesFilesAndUntagKeepTaggingOrder) {
  // The tree question: No first, then Yes.
  Rig r("TEXT N\nTEXT Y\n");
  r.t.put("C:\\W\\ONE.TXT", "1");
  r.t.put("C:\\W\\TREE\\TWO.TXT", "22");
  r.t.put("C:\\W\\TREE\\SUB\\THREE.TXT", "333");
  // A name no DOS name can show stays out of the tree.
  brim_test::write_file(r.t.c_root + "/W/TREE/SUB/bad\x01name", "");
  r.list_dir("C:\\W");
  const int tree = r.index_of("TREE");
  EXPECT_EQ(r.b.ARCTAG(tree), -2);  // No: nothing added, shown untagged
  EXPECT_EQ(r.b.entries()[size_t(tree)].tagged, 0);
  EXPECT_TRUE(r.list.pr.empty());

  EXPECT_EQ(r.b.ARCTAG(r.index_of("ONE.TXT")), 0);
  r.list_dir("C:\\W\\TREE");
  EXPECT_EQ(r.b.ARCTAG(r.index_of("TWO.TXT")), 0);
  r.list_dir("C:\\W");
  EXPECT_EQ(r.b.ARCTAG(r.index_of("TREE")), 0);  // TWO.TXT is not added twice
  EXPECT_EQ(r.pr(), (std::vector<std::string>{"C:\\W\\ONE.TXT", "C:\\W\\TREE\\TWO.TXT",
                                              "C:\\W\\TREE\\SUB\\THREE.TXT"}));
  EXPECT_EQ(r.list.total_bytes, 6);
  EXPECT_EQ(r.b.statistics().files_tagged, 3);

  // Untagging a file moves the later records up.
  r.b.untag(r.index_of("ONE.TXT"));
  EXPECT_EQ(r.pr(),
            (std::vector<std::string>{"C:\\W\\TREE\\TWO.TXT", "C:\\W\\TREE\\SUB\\THREE.TXT"}));
  // The tree's directories are marked: re-entering shows them tagged.
  r.list_dir("C:\\W\\TREE");
  EXPECT_EQ(r.b.entries()[size_t(r.index_of("SUB"))].tagged, 1);
  // Untagging the tree removes its files and marks.
  r.list_dir("C:\\W");
  r.b.untag(r.index_of("TREE"));
  EXPECT_TRUE(r.list.pr.empty());
  EXPECT_EQ(r.b.statistics().space_tagged, 0);
  for (const manual::DirMark& m : r.b.marks()) EXPECT_FALSE(m.marked) << m.path;
}

TEST(ManualListing, EntriesNoDosNameShowsAreCountedOncePerDirectory) {
  Rig r("TEXT Y\n");
  r.t.put("C:\\W\\ONE.TXT", "1");
  r.t.put("C:\\W\\TREE\\SUB\\TWO.TXT", "2");
  brim_test::write_file(r.t.c_root + "/W/bad\x01one", "");
  brim_test::write_file(r.t.c_root + "/W/TREE/SUB/bad\x02two", "");
  brim_test::write_file(r.t.c_root + "/W/TREE/SUB/bad\xffthree", "");
  brim_test::write_file(r.t.c_root + "/ELSE/bad\x01four", "");  // never listed
  r.list_dir("C:\\W");
  EXPECT_EQ(r.b.unshown(), 1u);
  r.list_dir("C:\\");
  r.list_dir("C:\\W");  // listed again: not counted again
  EXPECT_EQ(r.b.unshown(), 1u);
  EXPECT_EQ(r.b.ARCTAG(r.index_of("TREE")), 0);  // the walk reaches SUB
  EXPECT_EQ(r.b.unshown(), 3u);
  r.b.untag(r.index_of("TREE"));
  EXPECT_EQ(r.b.unshown(), 3u);
}

TEST(ManualTagging, AllocationFollowsTheClusterSize) {
  Rig r;
  dos::MemoryDrive& m = r.t.mount_memory('B');
  m.set_geometry(8, 512, 2000);  // 4096-byte clusters
  int h = -1;
  ASSERT_EQ(r.t.dos.create("B:\\ONE.TXT", 0, h), 0);
  uint32_t written = 0;
  EXPECT_EQ(0, r.t.dos.write(h, "1", 1, written));
  EXPECT_EQ(0, r.t.dos.close(h));
  r.list_dir("B:\\");
  r.b.drive_statistics();
  const int64_t free = r.b.statistics().projected;
  EXPECT_EQ(r.b.statistics().cluster, 4096u);
  EXPECT_EQ(r.b.ARCTAG(r.index_of("ONE.TXT")), 0);
  EXPECT_EQ(r.b.statistics().projected, free + 4096);
  EXPECT_EQ(r.b.statistics().space_tagged, 4096);
  r.b.untag(r.index_of("ONE.TXT"));
  EXPECT_EQ(r.b.statistics().projected, free);
  EXPECT_EQ(r.b.statistics().space_tagged, 0);
}

// The tag past the limit is reported and its record stays: Files tagged
// counts it, as the run archives it.
TEST(ManualTagging, TheRecordPastTheLimitIsCountedAsArchived) {
  Rig r("ENTER\nENTER\n");
  for (int i = 0; i < 1501; ++i) r.t.put("C:\\BIG\\F" + std::to_string(i) + ".TXT", "x");
  r.list_dir("C:\\BIG");
  r.b.drive_statistics();
  std::vector<int> files;
  for (size_t i = 0; i < r.b.entries().size(); ++i)
    if (!r.b.entries()[i].directory()) files.push_back(int(i));
  ASSERT_GE(files.size(), 1499u);
  // Tags enough files of this folder and of a second one to pass the limit.
  for (int i : files) ASSERT_EQ(r.b.ARCTAG(i), 0) << i;
  for (int i = 0; i < 10; ++i) r.t.put("C:\\MORE\\G" + std::to_string(i) + ".TXT", "x");
  r.list_dir("C:\\MORE");
  int result = 0;
  for (size_t i = 0; i < r.b.entries().size() && result == 0; ++i)
    if (!r.b.entries()[i].directory() && r.list.count() < 1501) result = r.b.ARCTAG(int(i));
  ASSERT_EQ(r.list.count(), 1501);
  EXPECT_EQ(result, -1);
  EXPECT_NE(r.ui.screen(r.ui.backend->screens().size() - 1).find("Maximum amount of files tagged"),
            std::string::npos);
  EXPECT_EQ(r.list.count(), 1501);
  EXPECT_EQ(r.b.statistics().files_tagged, 1501);
  EXPECT_EQ(r.b.statistics().space_tagged, 1501 * int64_t(r.b.statistics().cluster));
}

// `length` cells of a screen row from column `col` (the screen text is
// UTF-8, one character a cell).
std::string cells(const std::string& screen, int row, int col, int length) {
  size_t at = 0;
  for (int r = 0; r < row; ++r) at = screen.find('\n', at) + 1;
  const std::string line = screen.substr(at, screen.find('\n', at) - at);
  std::string out;
  int column = 0;
  for (size_t i = 0; i < line.size(); ++column) {
    const auto b = static_cast<unsigned char>(line[i]);
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (column >= col && column < col + length) out += line.substr(i, n);
    i += n;
  }
  return out;
}

// A drive of 1 PB: every figure of the statistics window shows whole, and
// the window's frame stays whole beside it.
TEST(ManualStatistics, APetabyteDrivesFiguresStayInsideTheWindow) {
  Rig r("ESC\n");
  dos::MemoryDrive& m = r.t.mount_memory('B');
  const uint64_t total = uint64_t(1) << 50, free = uint64_t(1) << 40;
  m.set_true_space(total, free);
  ASSERT_EQ(r.t.dos.set_current_drive('B'), 0);
  ASSERT_EQ(r.b.scandisk(""), manual::kAbandoned);
  ASSERT_EQ(r.ui.backend->screens().size(), 1u);
  const std::string s = r.ui.screen(0);
  // The labels, each with its figure on the row under it.
  struct Cell {
    int row, col;
    std::string text;
  } cells_shown[] = {{5, 55, "Drive statistics"},        {6, 55, "Used:"},
                     {7, 56, "1,124,800,395,214,848 "},  {8, 55, "Free:"},
                     {9, 56, "1,099,511,627,776     "},  {10, 55, "Projected freespace"},
                     {11, 56, "1,099,511,627,776     "}, {12, 55, "Space tagged:"},
                     {13, 56, "0                     "}, {14, 55, "Files tagged:"},
                     {15, 56, "0                     "}, {16, 55, "Files in dir"},
                     {18, 55, "Characters in dir"}};
  for (const Cell& want : cells_shown)
    EXPECT_EQ(cells(s, want.row, want.col, int(want.text.size())), want.text) << s;
  // The frame's sides on every inside row, as on the first.
  for (int row = 5; row <= 19; ++row) {
    EXPECT_EQ(cells(s, row, 54, 1), cells(s, 5, 54, 1)) << row << "\n" << s;
    EXPECT_EQ(cells(s, row, 78, 1), cells(s, 5, 78, 1)) << row << "\n" << s;
  }
  EXPECT_NE(cells(s, 5, 78, 1), " ");
}

}  // namespace
