// Data-entry forms: labelled fields in a window, edited in turn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui {
struct Field {
  enum class Type { Text, Choice, YesNo };
  int row = 1;  // window row of the field
  int col = 1;  // window column where the value starts
  Type type = Type::Text;
  unsigned flags = 0;  // kUpper: text letters become capitals as typed
  int width = 1;       // text fields: characters that fit
  std::string label;   // drawn just left of the value (ending at col - 1)
  int label_col = -1;  // or at this column when >= 0
  // Values: text, the 0-based index into `choices`, or 'Y' / 'N'.
  std::string text;
  std::vector<std::string> choices;
  int index = 0;
  char yes_no = 'N';
};
constexpr unsigned kUpper = 1;

// A text field: the value at (row, col), its label ending just left of it.
inline Field text_field(int row, int col, const std::string& label, int width,
                        const std::string& value, unsigned flags = kUpper) {
  Field f;
  f.row = row;
  f.col = col;
  f.label = label;
  f.width = width;
  f.flags = flags;
  f.text = value;
  return f;
}
// A yes/no field: anything but 'Y' shows as 'N'.
inline Field yes_no_field(int row, int col, const std::string& label, char value) {
  Field f;
  f.row = row;
  f.col = col;
  f.type = Field::Type::YesNo;
  f.label = label;
  f.yes_no = value == 'Y' ? 'Y' : 'N';
  return f;
}

// Called when the cursor leaves field `index` (also on the exit key):
// answer 0 to accept, 2 to keep the cursor in the field. The hook may change
// any value; the form redraws after it.
using FieldCheck = std::function<int(int index, std::vector<Field>& fields)>;

struct Form {
  int row = -1, col = -1;     // window corner; -1 centres
  int height = 0, width = 0;  // 0: fitted around the fields
  std::string title;
  std::vector<Field> fields;
  std::vector<int> exit_keys{key::F10};
  FieldCheck check;
  std::string hint;  // shown centred in the bottom border
  int cls = cls::Form;
  int start = 0;  // field the cursor starts in
};

// Runs the form. Keys: Enter, Tab, Down go to the next field (the last
// wraps to the first), Up and Shift-Tab to the previous one; a text field is
// edited in place (the first typed character replaces the old value); a
// choice field cycles with Space, Left and Right or takes a choice by its
// first letter; a yes/no field takes Y or N (Space toggles); a mouse click
// on a field moves there. Returns 0 on Esc, otherwise the exit key that
// ended it (F10 by default). The fields hold the values on return.
int form(Toolkit& tk, Form& f);
}  // namespace ui
