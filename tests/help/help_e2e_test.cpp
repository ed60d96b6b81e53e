// Help through the real brim, headless: F1 on the main menu and on the
// system defaults form, a link, Home and Esc. The BRIM.HLP used is the one
// the build left beside brim (the sandbox's program directory has none).
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "support/files.h"

namespace {
TEST(HelpE2E, MainMenuAndDefaultsForm) {
  e2e::Sandbox box;
  box.first_start();
  const e2e::Run run = box.run({"F1", "ESC", "S", "F1", "1", "HOME", "ESC", "ESC"});
  ASSERT_EQ(run.status, 99) << run.err;
  ASSERT_GE(run.screens.size(), 8u);
  const auto& s = run.screens;
  EXPECT_TRUE(s[0].row(5).find("Main Menu") != std::string::npos || s[0].contains("Main Menu"));
  EXPECT_TRUE(s[1].contains("BRIMVALE HELP #0")) << s[1].text();  // F1 on the main menu: the index
  EXPECT_TRUE(s[1].contains("Press a number for a subject"));
  EXPECT_FALSE(s[2].contains("BRIMVALE HELP"));  // Esc: the menu again
  const e2e::Screen& form = s[3];
  EXPECT_TRUE(form.contains("Specify system defaults"));
  EXPECT_TRUE(s[4].contains("BRIMVALE HELP #6")) << s[4].text();  // the form's own panel
  EXPECT_TRUE(s[4].contains("Specify system defaults"));
  EXPECT_TRUE(s[5].contains("BRIMVALE HELP #26")) << s[5].text();  // key 1: valid settings
  EXPECT_TRUE(s[6].contains("BRIMVALE HELP #0"));                  // Home: the index
  // Esc: back to the form, the screen as it was (the clock line aside).
  for (int r = 0; r < 25; ++r)
    if (r != 1) {
      EXPECT_EQ(s[7].row(r), form.row(r)) << "row " << r;
    }
}

// F1 on the ways out: the main menu's Exit item shows the menu's panel,
// which names Exit; the question Esc asks in the manual selection with
// files tagged shows a panel of its own, and Esc from help brings the
// question back.
TEST(HelpE2E, TheWaysOutShowTheirOwnPanels) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // F1 is the second last, Esc (leaving help) the last
    std::string panel, panel_text, screen_after;
  } cases[] = {
      {"main menu, Exit",
       {"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "F1", "ESC"},
       "BRIMVALE HELP #0",
       "Exit  leave BRIMVALE",
       "Main Menu"},
      {"manual selection, Esc with a file tagged",
       {"TEXT A", "TEXT S", "DOWN", "ENTER", "DOWN", "DOWN", "SPACE", "ESC", "F1", "ESC"},
       "BRIMVALE HELP #45",
       "You pressed Esc in the manual selection while files are tagged.",
       "You have files tagged for archvial.  Are you sure you want to quit?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Sandbox box;
    box.first_start();
    e2e::write_options(box, e2e::quiet_options());
    brim_test::write_file(box.c() / "DATA" / "A.TXT", "a");
    const e2e::Run run = box.run(c.keys);
    ASSERT_EQ(run.status, 99) << run.err;
    ASSERT_EQ(run.screens.size(), c.keys.size() + 1) << e2e::all_screens(run);
    const e2e::Screen& help = run.screens[run.screens.size() - 2];
    EXPECT_TRUE(help.contains(c.panel)) << help.text();
    EXPECT_TRUE(help.contains(c.panel_text)) << help.text();
    EXPECT_FALSE(run.last().contains("BRIMVALE HELP")) << run.last().text();
    EXPECT_TRUE(run.last().contains(c.screen_after)) << run.last().text();
  }
}
}  // namespace
