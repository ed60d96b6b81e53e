// Menus: a bordered list of items with a highlight bar.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui {
struct MenuItem {
  MenuItem(std::string t, int i = 0, std::string h = {})
      : text(std::move(t)), id(i), hint(std::move(h)) {}
  std::string text;  // the hot key is its first capital letter or digit
  int id = 0;        // returned when chosen; 0 means "position + 1"
  std::string hint;  // optional one-line explanation shown while highlighted
};

struct Menu {
  Menu() = default;
  Menu(int r, int c, std::string t, std::vector<MenuItem> i, int f = 1)
      : row(r), col(c), title(std::move(t)), items(std::move(i)), first(f) {}
  int row = -1, col = -1;  // top-left corner of the menu window; -1 centres
  std::string title;
  std::vector<MenuItem> items;  // at most kMaxMenuItems are shown
  int first = 1;                // position (1-based) of the item highlighted first
  int cls = cls::Menu;
  int hint_row = 24;  // screen row of the hint line of items that have one
  // Keys besides Esc that leave the menu (it then returns -key, so a caller
  // can tell F10 from Esc); empty for none.
  std::vector<int> exit_keys;
};
constexpr int kMaxMenuItems = 18;

// Shows the menu until an item is chosen: by its hot key (either case, the
// first item with that letter), by Enter on the highlighted item, or by a
// mouse click on it. Returns the item's id; 0 on Esc. `last` (optional)
// receives the position (1-based) of the highlighted item at the end, so a
// caller can show the menu again on the same item.
int menu(Toolkit& tk, const Menu& m, int* last = nullptr);
}  // namespace ui
