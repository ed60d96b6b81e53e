// The fifteen colour sets of the options record, handing them to the
// toolkit's window classes, their defaults, the colour menu and the colour
// editor of one set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "catalog/records.h"
#include "ui/toolkit.h"

namespace colours {

// One colour set: 0 normal, 1 highlight, 2 border, 3 reverse, 4-5 carried
// along. The table is the `colors` field of the options record.
using ColourSetBytes = catalog::ColorSet;
using ColourTable = catalog::ColorTable;

// The sets of a colour display; sets 2 and 6-10 are unused and zero.
ColourTable default_colour_table();
// Hands sets 0, 1, 3, 4 and 5 to window classes 0, 1, -3, -2 and -5.
void apply_colours(ui::Toolkit& tk, const ColourTable& sets);
// Writes the defaults into the table (colour display only), then applies.
void restore_default_colours(ui::Toolkit& tk, ColourTable& sets);

// The colour editor's state: the four attributes being edited, in the
// order of the Space cycle, and the setting the marker is on.
struct ColourEditor {
  enum Setting { Normal = 0, Reverse = 1, Highlight = 2, Border = 3 };
  std::array<uint8_t, 4> attr{};  // indexed by Setting
  int setting = Normal;

  explicit ColourEditor(const ColourSetBytes& set);
  // Back into a set (bytes 4-5 kept).
  void store(ColourSetBytes& set) const;
  int background() const { return (attr[size_t(setting)] >> 4) & 7; }
  int foreground() const { return attr[size_t(setting)] & 15; }
  void pick(int background, int foreground);
  // Space, Up, Down, Left, Right; false for any other key.
  bool key(int code);
  // A click at a row and column of the editor window: a colour of the grid
  // or a setting's name. False when it hits neither.
  bool click(int row, int col);
};

// Edits one set in the 21 x 67 editor window. True when the user pressed
// Enter (the set then holds the new attributes), false on Esc (unchanged).
bool edit_colour_set(ui::Toolkit& tk, ColourSetBytes& set, const std::string& title);

// What the colour menu works on.
struct ColourContext {
  ui::Toolkit& tk;
  ColourTable& sets;
  char& textured;  // 'Y' or 'N'
  // Redraws the screen frame (background and title line) after the textured
  // background was switched on.
  std::function<void(const std::string& title)> redraw_frame;
  // Switches the textured background off for the rest of the run.
  std::function<void()> texture_off;
};
// The " Select Colors" menu until the user leaves it; `last` is the item
// highlighted first and the one chosen last. The caller saves the options.
void customise_colours(ColourContext& c, int& last);
}  // namespace colours
