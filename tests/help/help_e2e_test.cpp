// Help through the real brim, headless: F1 on the main menu and on the
// system defaults form, a link, Home and Esc. The BRIM.HLP used is the one
// the build left beside brim (the sandbox's program directory has none).
#include <gtest/gtest.h>

#include "e2e/harness.h"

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
}  // namespace
