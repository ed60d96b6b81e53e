// HELP_SHOW on the headless toolkit: the window, its title and keys text,
// the links, window moves, the peek key, leaving help, and disabled help.
#include "help/screens.h"

#include <gtest/gtest.h>

#include "help/fixture.h"
#include "ui/harness.h"

namespace {
using helptest::help_file;
using helptest::opener_of;
using helptest::Recorder;

const catalog::ColorSet kColours{0x1E, 0x1D, 0x1F,
                                 0x70, 0,    0};  // normal, highlight, border, reverse

// Panels 0 and 5 share one place; panel 6 has its own.
std::vector<uint8_t> linked_file() {
  return help_file({
      {0, "#0 i 2 t 5 l 20 b 70 r -1 e -1 u 5\nThe index\n.a comment\n%<Reverse\n"},
      {5, "#5 n 2 t 5 l 20 b 70 r 0 e 0 u 6 -1\nPanel five ^<hot\n"},
      {6, "#6 n 4 t 10 l 15 b 60 r\nPanel six\n"},
  });
}

struct HelpRig {
  uitest::Rig rig;
  Recorder rec;
  help::HelpScreens help;
  std::string before;
  HelpRig(const std::string& keys, std::vector<uint8_t> file)
      : rig(keys), help(*rig.tk, rec, opener_of(std::move(file))) {
    rig.tk->print(10, 30, "UNDER THE HELP", 0x07);
    before = rig.tk->text();
  }
  int show(int topic) { return help.HELP_SHOW(topic, kColours); }
  std::string row(size_t screen, int r) const {
    std::string s = rig.screen(screen);
    size_t at = 0;
    for (int i = 0; i < r; ++i) at = s.find('\n', at) + 1;
    return s.substr(at, s.find('\n', at) - at);
  }
};

TEST(HelpShow, LinksMovesAndLeaving) {
  // 1 -> panel 5; Down moves it; PgUp -> panel 0 (same place: stays moved);
  // Space peeks, X brings it back; 1 -> 5; 1 -> 6 (new place); Home -> 0;
  // 2 (no target) ignored; Esc leaves.
  HelpRig h("1\nDOWN\nPGUP\nSPACE\nX\n1\n1\nHOME\n2\nESC\n", linked_file());
  EXPECT_EQ(h.show(0), 0);
  EXPECT_TRUE(h.rec.messages.empty());
  EXPECT_EQ(h.rig.tk->text(), h.before);  // the screen as it was

  EXPECT_NE(h.row(0, 2).find("BRIMVALE HELP #0"), std::string::npos);
  EXPECT_NE(h.row(0, 3).find("│The index"), std::string::npos);
  EXPECT_NE(h.row(0, 4).find("│Reverse"), std::string::npos);  // the comment takes no row
  EXPECT_NE(h.row(0, 20).find("Keys:  →← ↑↓ 1-1 <Enter> <Esc> <Space>"), std::string::npos);
  EXPECT_NE(h.row(1, 2).find("BRIMVALE HELP #5"), std::string::npos);
  EXPECT_NE(h.row(1, 20).find("Home PgUp 1-1"), std::string::npos);
  EXPECT_NE(h.row(2, 3).find("BRIMVALE HELP #5"), std::string::npos);  // moved down a row
  EXPECT_NE(h.row(3, 3).find("BRIMVALE HELP #0"), std::string::npos);  // kept where it was moved
  EXPECT_NE(h.row(4, 10).find("UNDER THE HELP"), std::string::npos);   // peek
  EXPECT_NE(h.row(5, 3).find("BRIMVALE HELP #0"), std::string::npos);
  EXPECT_NE(h.row(6, 3).find("BRIMVALE HELP #5"), std::string::npos);
  EXPECT_NE(h.row(7, 4).find("BRIMVALE HELP #6"), std::string::npos);
  EXPECT_NE(h.row(8, 2).find("BRIMVALE HELP #0"), std::string::npos);  // a new window again
  EXPECT_NE(h.row(9, 2).find("BRIMVALE HELP #0"), std::string::npos);
  EXPECT_FALSE(h.help.file().has_work_area());  // released when help closed
}

TEST(HelpShow, EnterAndKeyTargetsOfMinusOneLeave) {
  for (const char* keys : {"ENTER\n", "1\n"}) {
    HelpRig h(keys, help_file({{0, "#0 i 0 t 0 l 24 b 79 r -1 e -1 u -1\nx\n"}}));
    EXPECT_EQ(h.show(0), 0) << keys;
    EXPECT_EQ(h.rig.backend->screens().size(), 1u) << keys;
  }
}

TEST(HelpShow, PanelWithoutHashFailsAndABadPanelDisablesHelp) {
  {
    HelpRig h("ESC\n", help_file({{0, "no header\n"}}));
    EXPECT_EQ(h.show(0), -1);
    EXPECT_EQ(h.rec.messages,
              std::vector<std::string>{"Help panel 0 is invalid, no # on first line"});
    EXPECT_FALSE(h.help.file().disabled());
  }
  {
    std::string big = "#0\n";
    for (int i = 0; i < 51; ++i) big += "x\n";
    HelpRig h("ESC\n", help_file({{0, big}}));
    EXPECT_EQ(h.show(0), -1);
    EXPECT_TRUE(h.help.file().disabled());
    EXPECT_EQ(h.show(0), 0);  // does nothing from now on
    EXPECT_EQ(h.rec.messages.size(), 1u);
    EXPECT_EQ(h.rig.tk->text(), h.before);
  }
}
}  // namespace
