// The colour sets: defaults, handing them to the toolkit, the editor of one
// set and the colour menu.
#include "colours/colours.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/records.h"
#include "ui/harness.h"

namespace {
using uitest::Rig;

bool any_screen_has(const Rig& r, const std::string& text) {
  for (const std::string& s : r.backend->screens())
    if (s.find(text) != std::string::npos) return true;
  return false;
}

TEST(Colours, DefaultsAndApply) {
  Rig r("");
  EXPECT_EQ(colours::default_colour_table(), catalog::default_colors());
  colours::ColourTable t = colours::default_colour_table();
  t[3] = {1, 2, 3, 4, 0, 0};
  colours::apply_colours(*r.tk, t);
  ui::ColourSet menus = r.tk->colours(ui::cls::Menu);
  EXPECT_EQ(menus.normal, 1);
  EXPECT_EQ(menus.highlight, 2);
  EXPECT_EQ(menus.border, 3);
  EXPECT_EQ(menus.reverse, 4);
  EXPECT_EQ(r.tk->colours(ui::cls::Form).normal, 113);
  colours::restore_default_colours(*r.tk, t);
  EXPECT_EQ(t, colours::default_colour_table());
  EXPECT_EQ(r.tk->colours(ui::cls::Menu).normal, 113);
}

TEST(Colours, EditorKeys) {
  colours::ColourEditor e({0x1F, 0x2E, 0x30, 0x47, 9, 9});  // normal, highlight, border, reverse
  EXPECT_EQ(e.background(), 1);
  EXPECT_EQ(e.foreground(), 15);
  EXPECT_TRUE(e.key(ui::key::Right));  // 15 wraps to 0 on the same background
  EXPECT_EQ(e.attr[colours::ColourEditor::Normal], 0x10);
  EXPECT_TRUE(e.key(ui::key::Up));
  EXPECT_TRUE(e.key(ui::key::Up));  // 0 wraps to 7
  EXPECT_EQ(e.background(), 7);
  EXPECT_TRUE(e.key(ui::key::Space));  // on to reverse
  EXPECT_EQ(e.setting, colours::ColourEditor::Reverse);
  EXPECT_EQ(e.background(), 4);
  EXPECT_TRUE(e.key(ui::key::Left));
  EXPECT_FALSE(e.key('q'));
  colours::ColourSetBytes out{0, 0, 0, 0, 9, 9};
  e.store(out);
  EXPECT_EQ(out, (colours::ColourSetBytes{0x70, 0x2E, 0x30, 0x46, 9, 9}));
}

TEST(Colours, EditorEscKeepsTheSetEnterStoresIt) {
  Rig r("RIGHT\nDOWN\nSPACE\nLEFT\nESC\nSPACE\nSPACE\nRIGHT\nENTER\n");
  colours::ColourSetBytes set{0x1F, 0x2E, 0x30, 0x47, 9, 9};
  EXPECT_FALSE(colours::edit_colour_set(*r.tk, set, "Set menu colors"));
  EXPECT_EQ(set, (colours::ColourSetBytes{0x1F, 0x2E, 0x30, 0x47, 9, 9}));
  EXPECT_NE(r.screen(0).find("Use SpaceBar to move setting, Cursor Keys to adjust color"),
            std::string::npos);
  EXPECT_NE(r.screen(0).find(" Press ◄─┘ to Set, Esc to Quit "), std::string::npos);
  // Space twice reaches highlight; Right moves its foreground.
  EXPECT_TRUE(colours::edit_colour_set(*r.tk, set, "Set menu colors"));
  EXPECT_EQ(set, (colours::ColourSetBytes{0x1F, 0x2F, 0x30, 0x47, 9, 9}));
}

// The marker at the grid's corners joins the grid's frame instead of
// breaking it (the editor's corner is at row 2, column 6 of the screen).
TEST(Colours, EditorMarkerJoinsTheGridFrame) {
  auto row = [](const std::string& screen, int r) {
    size_t at = 0;
    for (int i = 0; i < r; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  };
  std::string lines;
  for (int i = 0; i < 44; ++i) lines += "─";
  struct Case {
    uint8_t normal;
    int row;
    std::string want;
  } cases[] = {
      {0x00, 5, "┌──┬" + lines + "┐"},   // top left: the frame's top line and corner
      {0x00, 7, "├──┘"},                 // the marker's foot on the left side
      {0x7F, 21, "└" + lines + "┴──┘"},  // bottom right
      {0x7F, 19, "┌──┤"},                // the marker's head on the right side
  };
  for (const Case& c : cases) {
    Rig r("ESC\n");
    colours::ColourSetBytes set{c.normal, 0x2E, 0x30, 0x47, 0, 0};
    EXPECT_FALSE(colours::edit_colour_set(*r.tk, set, "Set menu colors"));
    EXPECT_NE(row(r.screen(0), c.row).find(c.want), std::string::npos) << int(c.normal) << "\n"
                                                                       << r.screen(0);
  }
}

TEST(Colours, EditorMouse) {
  // Editor window: 21 x 67 centred, so its corner is row 2, column 6. The
  // grid cell of background 2, foreground 5 is at window row 8, column 18;
  // "Border" on row 2 from column 37.
  Rig r("CLICK 10 24\nCLICK 4 44\nCLICK 18 9\nENTER\n");
  colours::ColourSetBytes set{0x1F, 0x2E, 0x30, 0x47, 0, 0};
  EXPECT_TRUE(colours::edit_colour_set(*r.tk, set, "Pop-Up Colors"));
  EXPECT_EQ(set[0], 0x25);  // normal picked from the grid
  EXPECT_EQ(set[2], 0x60);  // border picked after its name was clicked
}

TEST(Colours, MenuTexturedQuestionAndDefaults) {
  Rig r("x\nn\nf\n");
  // The options record's colour sets and textured flag, as a fresh
  // catalogue holds them.
  catalog::ColorTable colors = catalog::default_colors();
  char textured = 'Y';
  bool textured_background = true;
  colors[3][0] = 1;
  int last = 1;
  colours::ColourContext c{*r.tk, colors, textured, nullptr, [&] { textured_background = false; }};
  colours::customise_colours(c, last);
  EXPECT_TRUE(any_screen_has(r, "Use a textured background?"));
  EXPECT_EQ(textured, 'N');
  EXPECT_FALSE(textured_background);
  EXPECT_EQ(colors, catalog::default_colors());  // "deFault colors" left the menu
  EXPECT_EQ(last, 9);
  EXPECT_TRUE(any_screen_has(r, "Select whether you want a textured (░) background"));
}
}  // namespace
