// The panel header, the window place, the keys text and colour markers.
#include "help/panel.h"

#include <gtest/gtest.h>

namespace {
using help::Tone;

TEST(HelpHeader, NumbersAfterLabelWords) {
  const help::Header h = help::parse_header("#12 p 2 t 5 l 20 b 70 r 3 e -1 u 4 5 6");
  EXPECT_EQ(h.panel, 12);
  EXPECT_EQ(h.top, 2);
  EXPECT_EQ(h.left, 5);
  EXPECT_EQ(h.bottom, 20);
  EXPECT_EQ(h.right, 70);
  EXPECT_EQ(h.enter, 3);
  EXPECT_EQ(h.pgup, -1);
  EXPECT_EQ(h.keys[0], 4);
  EXPECT_EQ(h.keys[2], 6);
  EXPECT_EQ(h.keys[3], help::kNotGiven);
  EXPECT_EQ(help::keys_text(h), " \x1a\x1b \x18\x19 Home 1-3 <Enter> <Esc> <Space> ");
}

TEST(HelpHeader, ReadingStopsAtTheFirstItemThatDoesNotFit) {
  struct Case {
    const char* line;
    int panel, top, left, fields;
  } cases[] = {
      {"#", -1, -1, -1, 0},         {"#0", 0, -1, -1, 1},           {"#0 index", 0, -1, -1, 1},
      {"#7 x 3", 7, 3, -1, 2},      {"#7 x top 4", 7, -1, -1, 1},  // a word where a number belongs
      {"#7 x 3 y 9 z", 7, 3, 9, 3}, {"#  5\tx  +6 y", 5, 6, -1, 2},
  };
  for (const Case& c : cases) {
    const help::Header h = help::parse_header(c.line);
    EXPECT_EQ(h.panel, c.panel) << c.line;
    EXPECT_EQ(h.top, c.top) << c.line;
    EXPECT_EQ(h.left, c.left) << c.line;
    EXPECT_EQ(h.fields_read, c.fields) << c.line;
  }
}

TEST(HelpHeader, DefaultsGiveTheWholeScreen) {
  help::Header h = help::parse_header("#0 index");
  const ui::Rect r = help::window_place(h);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 24);
  EXPECT_EQ(r.right, 79);
  EXPECT_EQ(help::keys_text(h), " <Enter> <Esc> <Space> ");  // no arrows, no Home on the index
  h.panel = 4;
  h.pgup = -3;  // PgUp does nothing but is offered
  EXPECT_EQ(help::keys_text(h), " Home PgUp <Enter> <Esc> <Space> ");
}

TEST(HelpText, ColourMarkers) {
  struct Glyphs {
    std::string text;
    std::string tones;  // N normal, R reverse, H highlight
  };
  auto show = [](const std::string& line, Tone& tone) {
    Glyphs g;
    for (const help::Glyph& x : help::render_line(line, tone)) {
      g.text += char(x.ch);
      g.tones += x.tone == Tone::Normal ? 'N' : x.tone == Tone::Reverse ? 'R' : 'H';
    }
    return g;
  };
  Tone tone = Tone::Normal;
  Glyphs g = show("a^b+c", tone);
  EXPECT_EQ(g.text, "a b c");
  EXPECT_EQ(g.tones, "NHHNN");
  g = show("a^<b%<c", tone);
  EXPECT_EQ(g.text, "abc");
  EXPECT_EQ(g.tones, "NHR");
  g = show("still", tone);  // the switch carries over into the next line
  EXPECT_EQ(g.tones, "RRRRR");
  tone = Tone::Normal;
  g = show("^<Title", tone);
  EXPECT_EQ(g.text, "Title");
  EXPECT_EQ(g.tones, "HHHHH");
  g = show("x<yz", tone);  // second character "<": shown from the third
  EXPECT_EQ(g.text, "yz");
  EXPECT_EQ(help::shown_width("^<ab+< c"), 4);
  EXPECT_EQ(help::shown_width("a ^<b+ c"), 6);
}
}  // namespace
