// Choosing files by hand end to end: the manual selection browser of the
// archive menu through the real brim in headless mode. Directories are
// entered, a file is viewed with V, files and a directory tree are tagged
// across two directories, one is untagged, and F10 archives exactly the
// tagged files in tagging order; the statistics window follows the drive's
// cluster size; Esc with files tagged asks first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "catalog/records.h"
#include "dos/host_names.h"
#include "e2e/harness.h"
#include "support/files.h"

namespace {
namespace fs = std::filesystem;

using e2e::all_screens;

// A host file dated noon on 12 March 1992 less a few minutes: the date
// order is known and the date shows in any time zone.
void write_file(const fs::path& p, const std::string& data, long age_minutes = 0) {
  brim_test::write_file(p, data);
  e2e::set_mtime(p, 700358400 + 12 * 3600 - age_minutes * 60);
}
// Full paths of the file index records in file order.
std::vector<std::string> catalogued(const std::string& b) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 2 <= b.size();) {
    const size_t len = size_t(uint8_t(b[at])) | size_t(uint8_t(b[at + 1])) << 8;
    const std::string r = b.substr(at, len + 2);
    out.push_back(std::string(r.c_str() + 74) + std::string(r.c_str() + 10));
    at += len + 2;
  }
  return out;
}
// The first screen on which `text` shows, or null.
const e2e::Screen* first_with(const e2e::Run& run, const std::string& text) {
  for (const auto& s : run.screens)
    if (s.contains(text)) return &s;
  return nullptr;
}

// Rows of the statistics window's figures (each from column 56).
constexpr int kUsedRow = 7, kFreeRow = 9, kProjectedRow = 11, kTaggedSpaceRow = 13,
              kTaggedFilesRow = 15;

class ManualE2E : public ::testing::Test {
 protected:
  e2e::Sandbox box;
  std::string brim_disk;

  void SetUp() override {
    brim_disk = e2e::shell_quote(e2e::brim_disk_path().string());
    box.env["BRIMVALE_NOW"] = "1992-05-07 10:00:00";
    // A new catalogue that asks no questions before the browser.
    catalog::AOPTREC o;
    o.ctype = 'N';
    o.descr = {'N', 0};
    o.expprompt = 'N';
    o.grpmode = 'N';
    o.sounds = {'N', 0};
    o.delafter = 'N';
    o.autorest = 'N';
    auto b = catalog::encode(o);
    write_file(box.c() / "BRIM" / "BRMVALEX.DAT", std::string(b.begin(), b.end()));
  }
  void disk(const std::string& args) {
    ASSERT_EQ(e2e::sh("BRIMVALE_DRIVES=" + e2e::shell_quote(box.drives) + " " + brim_disk + " " +
                      args + " >/dev/null"),
              0)
        << args;
  }
};

TEST_F(ManualE2E, TagAcrossTwoDirectoriesViewUntagAndArchive) {
  disk("new --format 1.44M VOL1");
  disk("insert A: VOL1");
  write_file(box.c() / "DATA" / "A.TXT", "newest file\r\n", 0);
  write_file(box.c() / "DATA" / "B.TXT", "untagged again\r\n", 1);
  write_file(box.c() / "DATA" / "VIEW.TXT", "Quarterly figures\r\nsecond line\r\n", 2);
  write_file(box.c() / "DATA" / "TREE" / "X.TXT", "x in the tree", 3);
  write_file(box.c() / "DATA" / "TREE" / "DEEP" / "Y.TXT", "y deeper", 4);
  write_file(box.c() / "OTHER" / "Z.TXT", "z elsewhere", 5);

  auto run = box.run({
      "TEXT A", "TEXT S",                              // archive menu, select files manually
      "DOWN",   "ENTER",                               // C:\ lists BRIM, DATA, OTHER: into DATA
      "DOWN",   "DOWN",   "DOWN",  "DOWN",  "DOWN",    // <ROOT> <PARENT> TREE A B VIEW
      "TEXT V", "ESC",                                 // view VIEW.TXT
      "HOME",   "DOWN",   "DOWN",  "DOWN",  "RIGHT",   // tag A.TXT (moves on to B.TXT)
      "RIGHT",                                         // tag B.TXT
      "UP",     "UP",     "UP",    "SPACE", "TEXT Y",  // the tree TREE, whole
      "DOWN",   "LEFT",                                // untag B.TXT
      "HOME",   "DOWN",   "ENTER",                     // <PARENT>: back to C:\ on DATA
      "DOWN",   "ENTER",                               // into OTHER
      "DOWN",   "DOWN",   "SPACE",                     // tag Z.TXT
      "ESC",    "TEXT N",                              // quit? no
      "F10",                                           // archive them
      "ENTER",  "ENTER",  "ENTER", "ENTER", "ENTER",
  });
  EXPECT_EQ(run.status, 99) << all_screens(run);

  // The listing of C:\DATA: directories first, then files newest first.
  const e2e::Screen* data = first_with(run, "C:\\DATA");
  ASSERT_NE(data, nullptr) << all_screens(run);
  EXPECT_EQ(data->at(3, 4, 9), " <ROOT>  ");
  EXPECT_EQ(data->at(4, 4, 9), " <PARENT>");
  EXPECT_EQ(data->at(5, 4, 4), "TREE");
  EXPECT_EQ(data->at(6, 4, 5), "A.TXT");
  EXPECT_EQ(data->at(7, 4, 5), "B.TXT");
  EXPECT_EQ(data->at(8, 4, 8), "VIEW.TXT");
  EXPECT_TRUE(data->contains("12MAR92"));

  // The viewer: full screen, titled with the file's name, date, time, size.
  const e2e::Screen* view = first_with(run, "Quarterly figures");
  ASSERT_NE(view, nullptr) << all_screens(run);
  EXPECT_TRUE(view->contains(" VIEW.TXT  12MAR92")) << view->text();
  EXPECT_TRUE(view->contains("second line"));

  // The tree question names the directory's full path.
  EXPECT_NE(first_with(run, "C:\\DATA\\TREE is marked.  Process all files within it? (Y/N)"),
            nullptr)
      << all_screens(run);
  // Esc with files tagged asks before abandoning them.
  EXPECT_NE(first_with(run, "You have files tagged for archvial.  Are you sure you want to quit?"),
            nullptr)
      << all_screens(run);

  // The catalogue holds exactly the tagged files, in tagging order.
  EXPECT_EQ(catalogued(brim_test::read_file(box.c() / "BRIM" / "BRMFILIX.DAT")),
            (std::vector<std::string>{"C:\\DATA\\A.TXT", "C:\\DATA\\TREE\\X.TXT",
                                      "C:\\DATA\\TREE\\DEEP\\Y.TXT", "C:\\OTHER\\Z.TXT"}))
      << all_screens(run);
}

TEST_F(ManualE2E, ProjectedFreeSpaceFollowsTheClusterSize) {
  struct Case {
    const char* format;
    int cluster;
  } cases[] = {{"720K", 1024}, {"1.44M", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path image = box.box() / "SRC.IMG";
    fs::remove(image);
    disk(std::string("new --format ") + c.format + " SRC");
    brim_test::write_file(box.root() / "ONE.TXT", "1");
    ASSERT_EQ(e2e::sh("mcopy -i " + e2e::shell_quote(image.string()) + " " +
                      e2e::shell_quote((box.root() / "ONE.TXT").string()) + " ::ONE.TXT"),
              0);
    const std::string drives = box.drives;
    box.drives += ";D=image:" + image.string();
    auto run = box.run({"TEXT A", "TEXT S", "F4", "TEXT D", "ENTER", "SPACE", "LEFT"});
    box.drives = drives;
    ASSERT_GE(run.screens.size(), 3u) << all_screens(run);
    // The three last screens: D: listed, ONE.TXT tagged, untagged again.
    const e2e::Screen& listed = run.screens[run.screens.size() - 3];
    const e2e::Screen& tagged = run.screens[run.screens.size() - 2];
    const e2e::Screen& untagged = run.last();
    ASSERT_TRUE(listed.contains("ONE.TXT")) << all_screens(run);
    auto figure = [](const e2e::Screen& s, int row) {
      std::string t = s.at(row, 56, 22);
      t.erase(std::remove(t.begin(), t.end(), ','), t.end());
      return std::stol(t);
    };
    const long free = figure(listed, kProjectedRow);
    EXPECT_EQ(figure(listed, kTaggedSpaceRow), 0);
    EXPECT_EQ(figure(tagged, kProjectedRow), free + c.cluster);
    EXPECT_EQ(figure(tagged, kTaggedSpaceRow), c.cluster);
    EXPECT_EQ(tagged.at(kTaggedFilesRow, 56, 2), "1 ");
    EXPECT_EQ(figure(untagged, kProjectedRow), free);
    EXPECT_EQ(figure(untagged, kTaggedSpaceRow), 0);
  }
}

// F4 to another drive and back: the figures follow the tags that stay, and
// untagging afterwards brings them back to nothing, never below.
TEST_F(ManualE2E, TaggedFiguresFollowTheTagsAcrossDriveChanges) {
  fs::create_directories(box.root() / "d");
  write_file(box.root() / "d" / "ONE.TXT", "1");
  box.drives += ";D=" + (box.root() / "d").string();
  auto run = box.run({"TEXT A", "TEXT S", "F4", "TEXT D", "ENTER", "SPACE", "F4", "TEXT C", "ENTER",
                      "F4", "TEXT D", "ENTER", "LEFT"});
  ASSERT_GE(run.screens.size(), 4u) << all_screens(run);
  auto figure = [](const e2e::Screen& s, int row) {
    std::string t = s.at(row, 56, 22);
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return std::stoll(t);
  };
  const e2e::Screen& tagged = run.screens[run.screens.size() - 8];
  const e2e::Screen& on_c = run.screens[run.screens.size() - 5];
  const e2e::Screen& back = run.screens[run.screens.size() - 2];
  const e2e::Screen& untagged = run.last();
  ASSERT_TRUE(tagged.contains("ONE.TXT")) << all_screens(run);
  const long long cluster = figure(tagged, kTaggedSpaceRow);
  EXPECT_GT(cluster, 0);
  EXPECT_EQ(tagged.at(kTaggedFilesRow, 56, 2), "1 ");
  EXPECT_EQ(figure(on_c, kTaggedSpaceRow), cluster) << on_c.text();
  EXPECT_EQ(on_c.at(kTaggedFilesRow, 56, 2), "1 ");
  EXPECT_EQ(figure(back, kTaggedSpaceRow), cluster) << back.text();
  EXPECT_EQ(back.at(kTaggedFilesRow, 56, 2), "1 ");
  // Projected freespace on D: its free space and the tagged file's share.
  EXPECT_NEAR(double(figure(back, kProjectedRow) - cluster),
              double(figure(untagged, kProjectedRow)), 64.0 * 1024 * 1024);
  EXPECT_EQ(figure(untagged, kTaggedSpaceRow), 0) << untagged.text();
  EXPECT_EQ(untagged.at(kTaggedFilesRow, 56, 2), "0 ");
}

// Used and Free are the drive's true figures, beyond the 2 GB the DOS
// service's 16-bit cluster counts reach.
TEST_F(ManualE2E, DriveStatisticsShowTheTrueFigures) {
  const fs::space_info host = fs::space(box.c());
  if (host.capacity < (uint64_t(3) << 30)) GTEST_SKIP() << "the test folder's disk is under 3 GB";
  auto run = box.run({"TEXT A", "TEXT S"});
  ASSERT_FALSE(run.screens.empty());
  auto figure = [](const e2e::Screen& s, int row) {
    std::string t = s.at(row, 56, 22);
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return std::stoll(t);
  };
  const e2e::Screen& s = run.last();
  const long long used = figure(s, kUsedRow), free = figure(s, kFreeRow);
  EXPECT_NEAR(double(free), double(host.available), 256.0 * 1024 * 1024) << s.text();
  EXPECT_NEAR(double(used + free), double(host.capacity), 256.0 * 1024 * 1024) << s.text();
}

TEST_F(ManualE2E, EscWithNothingTaggedLeavesAtOnce) {
  write_file(box.c() / "DATA" / "A.TXT", "a");
  auto run = box.run({"TEXT A", "TEXT S", "ESC"});
  EXPECT_EQ(run.status, 99);
  EXPECT_EQ(first_with(run, "You have files tagged"), nullptr);
  EXPECT_TRUE(run.last().contains("Main Menu")) << all_screens(run);
}

}  // namespace

namespace {
// The manual browser shows the host name of the current line on the row
// under the list when it differs from the DOS name; DOS names of its own,
// " <ROOT>" and " <PARENT>" show none.
TEST_F(ManualE2E, TheCurrentLineShowsItsHostName) {
  write_file(box.c() / "WORK" / "My Documents" / "Annual Report 2025.txt", "annual", 0);
  write_file(box.c() / "WORK" / "PLAIN.TXT", "plain", 1);
  // Dot names read as hidden: the browser does not list them.
  write_file(box.c() / "WORK" / ".profile", "dot file", 2);
  write_file(box.c() / "WORK" / ".cache" / "X.TXT", "dot folder", 3);
  // C:\ lists BRIM, WORK; in WORK: <ROOT> <PARENT> MYDOC~?? PLAIN.TXT.
  auto run = box.run(
      {"TEXT A", "TEXT S", "DOWN", "ENTER", "DOWN", "DOWN", "DOWN", "UP", "ENTER", "DOWN", "DOWN"});
  ASSERT_EQ(run.status, 99) << all_screens(run);
  const size_t n = run.screens.size();
  ASSERT_GE(n, 7u);
  auto host_row = [](const e2e::Screen& s) { return s.row(23); };
  const e2e::Screen& parent = run.screens[n - 7];
  const e2e::Screen& folder = run.screens[n - 6];
  const e2e::Screen& plain = run.screens[n - 5];
  const e2e::Screen& file = run.last();
  EXPECT_TRUE(parent.contains(" <PARENT>")) << parent.text();
  EXPECT_EQ(host_row(parent).find("Host name:"), std::string::npos) << parent.text();
  EXPECT_EQ(host_row(folder).find(" " + dos::first_dos_name("My Documents") +
                                  "      Host name:  My Documents"),
            0u)
      << folder.text();
  EXPECT_EQ(host_row(plain).find("Host name:"), std::string::npos) << plain.text();
  for (const char* dot : {".profile", ".cache"})
    EXPECT_FALSE(plain.contains(dos::first_dos_name(dot))) << plain.text();
  EXPECT_EQ(plain.at(6, 4, 9), "PLAIN.TXT") << plain.text();  // the last line of the list
  EXPECT_TRUE(file.contains("C:\\WORK\\" + dos::first_dos_name("My Documents"))) << file.text();
  EXPECT_EQ(host_row(file).find(" " + dos::first_dos_name("Annual Report 2025.txt") +
                                "  Host name:  WORK/My Documents/Annual Report 2025.txt"),
            0u)
      << file.text();
  // The list keeps its rows: nothing of the host name shows above row 23.
  for (int row = 0; row < 23; ++row) EXPECT_EQ(file.row(row).find("Host name:"), std::string::npos);
}
}  // namespace
