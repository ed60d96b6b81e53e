// Editing of one text field: shared by forms and text prompts.
#pragma once

#include <string>

namespace ui {
class Toolkit;

struct LineEdit {
  LineEdit(std::string& t, int w, bool up = false) : text(t), width(w), upper(up) {}
  std::string& text;
  int width;
  bool upper = false;
  int pos = 0;
  bool fresh = true;  // the first typed character replaces the old text
  bool insert = true;

  // Handles an editing key; false when the key is not an editing key.
  // Printable keys, Backspace, Del, Ins, Left, Right, Home, End, Ctrl-Y.
  bool handle(int key);
};
}  // namespace ui
