/*
 * Feeds the program scripted keys without a terminal and checks its exit status, the screens
 * recorded on the way and the files it leaves. Tests that need the main menu call first_start()
 * before run(), so that screen 0 is the menu and not the form of a new catalogue. Screens are then
 * read by index, so a key added to a script shifts the numbers expected after it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/harness.h"

TEST(Startup, MainScreenAndMenuHeadless) {
  e2e::Sandbox box;
  box.first_start();
  auto run = box.run({"DOWN"});
  EXPECT_EQ(run.status, 99);  // the keys ran out
  // One screen is recorded for each wait: the first is answered by DOWN, the second finds no key
  // left.
  ASSERT_EQ(run.screens.size(), 2u);
  const e2e::Screen& s = run.screens[1];
  EXPECT_EQ(s.at(0, 0, 10), " BRIMVALE ");
  EXPECT_EQ(s.at(0, 72, 7), "F1=HELP");
  EXPECT_TRUE(s.contains("Main Menu"));
  EXPECT_TRUE(s.contains("B R I M V A L E"));
  EXPECT_TRUE(s.contains("Version 1.85 compiled on May 07 1992 at 16:27:12"));
  EXPECT_EQ(s.at(12, 0, 1), "░");
  // The bar moved to the second item: its row is in the menu's reverse colour.
  EXPECT_EQ(s.at(7, 7, 27), "Restore files from diskette");
  EXPECT_EQ(s.attrs(7).at(8), 0x07);
  EXPECT_EQ(s.attrs(6).at(10), 0x71);
  // The same cell before the key: 0x07 here and 0x71 on screen 1 prove that the bar left the first
  // item.
  EXPECT_EQ(run.screens[0].attrs(6).at(10), 0x07);
}

TEST(Startup, ExitItemEndsWithStatus0) {
  e2e::Sandbox box;
  box.first_start();
  auto run = box.run({"e"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screens.size(), 1u);
}

TEST(Startup, HotKeysRunFromTheMenu) {
  e2e::Sandbox box;
  box.first_start();
  auto run = box.run(
      {"F1", "ESC", "ALT-F2", "ESC", "F3", "TEXT echo hello-from-f3 > f3.txt", "ENTER", "x", "e"});
  EXPECT_EQ(run.status, 0);
  auto index_of = [&](const std::string& text) {
    for (size_t i = 0; i < run.screens.size(); ++i)
      if (run.screens[i].contains(text)) return int(i);
    return -1;
  };
  // Screen 0 is the menu, F1 gives 1, ESC 2, ALT-F2 3, ESC 4 and F3 5.
  EXPECT_EQ(index_of("BRIMVALE HELP #0"), 1);  // help on the main menu: the index
  EXPECT_EQ(index_of("AOPTREC              LABELFIL"), 3);
  EXPECT_EQ(index_of("Enter DOS command to execute:"), 5);
  EXPECT_TRUE(run.screens[5].contains("Memory available:"));
  int waiting = index_of("Press any key to continue...");
  EXPECT_GT(waiting, 5);
  std::ifstream f(box.c() / "f3.txt");
  std::string text;
  std::getline(f, text);
  EXPECT_EQ(text, "hello-from-f3");
  EXPECT_TRUE(run.last().contains("Main Menu"));  // the menu is back
  EXPECT_FALSE(run.last().contains("Press any key"));
}

TEST(Startup, HelpVersionAndBadScripts) {
  e2e::Sandbox box;
  std::string b = e2e::shell_quote(e2e::brim_path().string());
  std::string out = (box.root() / "o.txt").string();
  EXPECT_EQ(e2e::sh(b + " --help >" + out), 0);
  // A pipeline returns the status of its last command, so 0 here means that grep found the line.
  EXPECT_EQ(e2e::sh(b + " --version | grep -q 'Version 1.85 compiled on May 07 1992 at 16:27:12'"),
            0);
  auto run = box.run({"NOT-A-KEY"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.status, 99);
  EXPECT_NE(run.err.find("unknown key"), std::string::npos);
}

TEST(Startup, AnEndlessOrHugeKeyScriptIsRefused) {
  e2e::Sandbox box;
  const std::string huge = (box.root() / "huge.keys").string();
  // One megabyte above the limit, while /dev/zero covers a source with no end to read to.
  brim_test::write_file(huge, std::string(17 * 1024 * 1024, '\n'));
  for (const std::string& keys : {std::string("/dev/zero"), huge}) {
    SCOPED_TRACE(keys);
    box.env["BRIMVALE_KEYS"] = keys;
    auto run = box.run({});
    EXPECT_NE(run.status, 0);
    // 134 is 128 + 6, the shell's status for SIGABRT: the refusal must be an orderly exit.
    EXPECT_NE(run.status, 134);
    EXPECT_NE(run.err.find("the key script " + keys + " is larger than 16 MB"), std::string::npos)
        << run.err;
  }
}

TEST(Startup, RunStepsHappenWhileTheProgramWaits) {
  e2e::Sandbox box;
  box.first_start();
  auto run = box.run({"RUN echo outside > ran.txt", "e"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::filesystem::exists(box.root() / "ran.txt"));
}
