// The program shell driven headless: the catalogue of a first start, the
// installation ID, the defaults form, cleaning, colours, statistics and
// rejected switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/harness.h"
#include "support/files.h"

namespace fs = std::filesystem;
using brim_test::read_file;

namespace {

// Gives the position of the first screen with the text, or -1. Callers check the result before
// using it as an index, because -1 cast to size_t would be far out of range.
int index_of(const e2e::Run& run, const std::string& text) {
  for (size_t i = 0; i < run.screens.size(); ++i)
    if (run.screens[i].contains(text)) return int(i);
  return -1;
}

fs::path catalogue(const e2e::Sandbox& box, const std::string& name) {
  return box.c() / "BRIM" / name;
}
}  // namespace

TEST(Shell, FirstStartCreatesTheCatalogue) {
  e2e::Sandbox box;
  auto run = box.run({"ESC", "e"});  // the defaults form of a first start, left as it is
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::file_size(catalogue(box, "BRMVALEX.DAT")), 430u);
  for (const char* f : {"BRMVOLIX.DAT", "BRMFILIX.DAT", "BRMGRPIX.DAT"}) {
    ASSERT_TRUE(fs::exists(catalogue(box, f))) << f;
    EXPECT_EQ(fs::file_size(catalogue(box, f)), 0u) << f;
  }
  EXPECT_FALSE(fs::exists(catalogue(box, "DISK.FIL")));  // deleted when the catalogue closes
  std::string opt = read_file(catalogue(box, "BRMVALEX.DAT"));
  EXPECT_EQ(opt.substr(2, 5), "ZT1.0");
  EXPECT_EQ(opt[10], 'A');
  EXPECT_EQ(opt.substr(113, 197), std::string(197, 'X'));
}

TEST(Shell, InstallationIdNamesTheCatalogueAndShowsInTheTitle) {
  e2e::Sandbox box;
  auto run = box.run({"ESC", "e"}, {"/ID:ABC"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* f : {"ABCVALEX.DAT", "ABCVOLIX.DAT", "ABCFILIX.DAT", "ABCGRPIX.DAT"})
    EXPECT_TRUE(fs::exists(catalogue(box, f))) << f;
  EXPECT_FALSE(fs::exists(catalogue(box, "BRMVALEX.DAT")));
  ASSERT_FALSE(run.screens.empty());
  const int menu = index_of(run, "Main Menu");
  ASSERT_GE(menu, 0);
  EXPECT_EQ(run.screens[size_t(menu)].at(0, 72, 7), "ID=ABC ");

  // From the BRIM variable alone, in lower case.
  box.env["BRIM"] = "/id:xyz";
  run = box.run({"ESC", "e"});
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(catalogue(box, "XYZVALEX.DAT")));
  EXPECT_EQ(run.screens[size_t(index_of(run, "Main Menu"))].at(0, 72, 7), "ID=XYZ ");
}

// A first start shows the system defaults form once, titled as the new
// catalogue's settings; F10 there saves them. Later starts, and the
// unattended ones, go straight on.
TEST(Shell, FirstStartShowsTheDefaultsFormOnce) {
  e2e::Sandbox box;
  auto run = box.run({"DOWN", "RIGHT", "F10", "ENTER", "e"});  // "Minimum", saved
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.screens.empty());
  const e2e::Screen& form = run.screens[0];
  EXPECT_TRUE(form.contains("Specify system defaults")) << form.text();
  EXPECT_TRUE(form.contains(" A new catalogue: these are its settings ")) << form.text();
  EXPECT_EQ(form.at(6, 66, 4), "None");
  EXPECT_EQ(form.at(7, 66, 4), "360K");
  EXPECT_GE(index_of(run, "Main Menu"), 1);
  EXPECT_EQ(read_file(catalogue(box, "BRMVALEX.DAT"))[89], '3');

  run = box.run({"e"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(index_of(run, "Specify system defaults"), -1);

  // /C on a first start shows the form with the same title.
  e2e::Sandbox configured;
  run = configured.run({"ESC"}, {"/C"});
  EXPECT_TRUE(run.screens.at(0).contains(" A new catalogue: these are its settings "));

  // Unattended: a path, /R, /BA.
  struct Case {
    std::vector<std::string> args;
  } unattended[] = {{{"C:\\*.TXT", "/S", "/BA"}}, {{"C:\\*.TXT", "/R", "/S"}}, {{"/BA"}}};
  for (const Case& k : unattended) {
    e2e::Sandbox fresh;
    run = fresh.run({"ENTER", "ENTER", "e"}, k.args);
    EXPECT_EQ(index_of(run, "Specify system defaults"), -1) << k.args[0] << e2e::all_screens(run);
    EXPECT_TRUE(fs::exists(catalogue(fresh, "BRMVALEX.DAT"))) << k.args[0];
  }
}

// Three malformed forms, each with its own message: too few letters, too many letters, and a
// missing colon. The empty screen list shows that the first of them ends before anything is drawn.
TEST(Shell, BadIdsEndOnTheConsoleWithStatus0) {
  e2e::Sandbox box;
  auto run = box.run({}, {"/ID:AB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Invalid ID specification.  ID must be exactly three letters\n");
  EXPECT_TRUE(run.screens.empty());
  run = box.run({}, {"/ID:ABCD"});
  EXPECT_EQ(run.out, "Invalid /ID: specification.  Limit the ID to 3 letters\n");
  run = box.run({}, {"/IDABC"});
  EXPECT_EQ(run.out, "Invalid /ID: specification\n");
  // A bad ID must not fall back to the default one, which would have created this file.
  EXPECT_FALSE(fs::exists(catalogue(box, "BRMVALEX.DAT")));
}

TEST(Shell, RejectedSwitchEndsThroughTheOrderlyExit) {
  e2e::Sandbox box;
  // A rejected switch ends with the Failure status: nothing asked was done.
  auto run = box.run({"ENTER"}, {"/S"});
  EXPECT_EQ(run.status, 8);
  // Exactly one screen means the run stopped at the message and did not go on to the menu.
  ASSERT_EQ(run.screens.size(), 1u);
  EXPECT_TRUE(run.screens[0].contains("/S cannot be specified in manual mode"));
  EXPECT_TRUE(run.screens[0].contains("Process input parameters"));
  EXPECT_FALSE(fs::exists(catalogue(box, "DISK.FIL")));  // the catalogue was closed

  run = box.run({"ENTER"}, {"/F:0050K"});
  EXPECT_EQ(run.status, 8);
  EXPECT_TRUE(run.last().contains("(0K) is not a valid switch parameter."));
}

TEST(Shell, DefaultsFormStoresWhatItShowsOnlyAfterYes) {
  e2e::Sandbox box;
  // Past the form of the first start: drive C, "Minimum" compression, then
  // F10; answer No.
  auto run = box.run({"ESC", "s", "TEXT c", "DOWN", "RIGHT", "F10", "n", "e"});
  ASSERT_EQ(run.status, 0) << run.err;
  int question = index_of(run, "Do you want to save the options to disk?");
  ASSERT_GE(question, 1);
  const e2e::Screen& form = run.screens[size_t(question - 1)];  // waiting for F10
  EXPECT_EQ(form.at(5, 66, 1), "C");
  EXPECT_EQ(form.at(6, 66, 7), "Minimum");
  std::string opt = read_file(catalogue(box, "BRMVALEX.DAT"));
  EXPECT_EQ(opt[10], 'A');
  EXPECT_EQ(opt[89], 'N');

  run = box.run({"s", "TEXT c", "DOWN", "RIGHT", "F10", "ENTER", "e"});
  ASSERT_EQ(run.status, 0) << run.err;
  opt = read_file(catalogue(box, "BRMVALEX.DAT"));
  EXPECT_EQ(opt[10], 'C');
  EXPECT_EQ(opt[89], '3');

  // A drive that does not exist is refused and the cursor stays.
  run = box.run({"s", "TEXT q", "DOWN", "ENTER", "ESC", "e"});
  ASSERT_EQ(run.status, 0);
  EXPECT_GE(index_of(run, "Invalid drive entered"), 0);
  EXPECT_EQ(read_file(catalogue(box, "BRMVALEX.DAT"))[10], 'C');
}

TEST(Shell, CleanArchiveIndexesKeepsOptionsAndColours) {
  e2e::Sandbox box;
  // First start, then change the drive and a menu colour.
  auto run =
      box.run({"ESC", "s", "TEXT c", "F10", "ENTER", "u", "s", "m", "RIGHT", "ENTER", "e", "e"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string before = read_file(catalogue(box, "BRMVALEX.DAT"));
  ASSERT_EQ(before.size(), 430u);
  EXPECT_EQ(uint8_t(before[310 + 3 * 6]), 114);  // menus normal: 113 one foreground on
  // An index with something in it, and volume state to forget.
  { std::ofstream(catalogue(box, "BRMFILIX.DAT"), std::ios::binary) << "0123456789"; }
  { std::ofstream(catalogue(box, "BRMVOLIX.DAT"), std::ios::binary) << "01234567890123"; }
  before[86] = 7;  // highvol
  { std::ofstream(catalogue(box, "BRMVALEX.DAT"), std::ios::binary) << before; }

  run = box.run({"u", "c", "ENTER", "ENTER", "e"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(index_of(run, "Are you sure you want to refresh the indexes?"), 0);
  EXPECT_GE(index_of(run, "Indexes successfully refreshed"), 0);
  for (const char* f : {"BRMVOLIX.DAT", "BRMFILIX.DAT", "BRMGRPIX.DAT"})
    EXPECT_EQ(fs::file_size(catalogue(box, f)), 0u) << f;
  std::string after = read_file(catalogue(box, "BRMVALEX.DAT"));
  EXPECT_EQ(after[86], 0);
  EXPECT_EQ(after[10], 'C');
  EXPECT_EQ(after.substr(310, 90), before.substr(310, 90));
}

TEST(Shell, StatisticsOfAnEmptyIndex) {
  e2e::Sandbox box;
  auto run = box.run({"ESC", "u", "a", "x", "e"});
  ASSERT_EQ(run.status, 0) << run.err;
  int i = index_of(run, "Archive statistics");
  ASSERT_GE(i, 0);
  const e2e::Screen& s = run.screens[size_t(i)];
  EXPECT_TRUE(s.contains("Summary of archived files"));
  EXPECT_EQ(s.at(17, 39, 4), "100%");  // window row 12, column 29
  EXPECT_EQ(s.at(18, 39, 1), "0");
}
