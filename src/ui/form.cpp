#include "ui/form.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "ui/lineedit.h"

namespace ui {
namespace {
int value_width(const Field& f) {
  switch (f.type) {
    case Field::Type::Text:
      return std::max(1, f.width);
    case Field::Type::YesNo:
      return 1;
    case Field::Type::Choice: {
      int w = 1;
      for (auto& c : f.choices) w = std::max(w, int(c.size()));
      return w;
    }
  }
  return 1;
}

std::string value_text(const Field& f) {
  std::string v;
  switch (f.type) {
    case Field::Type::Text:
      v = f.text;
      break;
    case Field::Type::YesNo:
      v = std::string(1, f.yes_no == 'Y' ? 'Y' : 'N');
      break;
    case Field::Type::Choice:
      if (f.index >= 0 && f.index < int(f.choices.size())) v = f.choices[size_t(f.index)];
      break;
  }
  v.resize(size_t(value_width(f)), ' ');
  return v;
}

int label_start(const Field& f) {
  return f.label_col >= 0 ? f.label_col : f.col - int(f.label.size());
}
}  // namespace

int form(Toolkit& tk, Form& f) {
  int height = f.height, width = f.width;
  if (height <= 0 || width <= 0) {
    int h = 3, w = int(f.title.size()) + 4;
    w = std::max(w, int(f.hint.size()) + 4);
    for (auto& fl : f.fields) {
      h = std::max(h, fl.row + 2);
      w = std::max(w, fl.col + value_width(fl) + 2);
      w = std::max(w, label_start(fl) + int(fl.label.size()) + 2);
    }
    if (height <= 0) height = h;
    if (width <= 0) width = w;
  }
  WinId w =
      tk.open_sized(f.row, f.col, std::min(height, kRows), std::min(width, kCols), f.title, f.cls);
  ColourSet cs = tk.colours(f.cls);
  Rect r = tk.rect(w);
  if (!f.hint.empty()) tk.print(w, r.height() - 1, -1, f.hint, cs.border);
  Cursor saved_cursor = tk.cursor();
  if (f.fields.empty()) {
    int k;
    do k = tk.read_key();
    while (k != key::Esc &&
           std::find(f.exit_keys.begin(), f.exit_keys.end(), k) == f.exit_keys.end());
    tk.close_window(w);
    tk.set_cursor(saved_cursor);
    return k == key::Esc ? 0 : k;
  }
  int n = int(f.fields.size());
  int cur = std::clamp(f.start, 0, n - 1);
  for (auto& fl : f.fields) {
    if (fl.type == Field::Type::Text && int(fl.text.size()) > fl.width)
      fl.text.resize(size_t(std::max(0, fl.width)));
    if (fl.type == Field::Type::Choice && !fl.choices.empty())
      fl.index = std::clamp(fl.index, 0, int(fl.choices.size()) - 1);
  }
  auto draw = [&](int pos) {
    for (int i = 0; i < n; ++i) {
      Field& fl = f.fields[size_t(i)];
      tk.print(w, fl.row, label_start(fl), fl.label, cs.normal);
      tk.print(w, fl.row, fl.col, value_text(fl), i == cur ? cs.reverse : cs.highlight);
    }
    Field& fl = f.fields[size_t(cur)];
    tk.place_in(w, fl.row,
                fl.col + (fl.type == Field::Type::Text ? std::min(pos, value_width(fl) - 1) : 0));
    tk.show_cursor(true);
  };

  int result = 0;
  std::optional<LineEdit> edit;
  auto enter_field = [&]() {
    Field& fl = f.fields[size_t(cur)];
    edit.reset();
    if (fl.type == Field::Type::Text) {
      edit.emplace(fl.text, fl.width, (fl.flags & kUpper) != 0);
      edit->insert = false;  // forms type over the old value
    }
  };
  // Leaves the current field for `next`; the check may keep the cursor.
  auto leave = [&](int next) -> bool {
    if (f.check && f.check(cur, f.fields) == 2) {
      enter_field();
      return false;
    }
    cur = ((next % n) + n) % n;
    enter_field();
    return true;
  };
  enter_field();
  for (;;) {
    draw(edit ? edit->pos : 0);
    KeyEvent ev = tk.read_event();
    int k = ev.code;
    Field& fl = f.fields[size_t(cur)];
    if (k == key::Esc) {
      result = 0;
      break;
    }
    if (std::find(f.exit_keys.begin(), f.exit_keys.end(), k) != f.exit_keys.end()) {
      if (f.check && f.check(cur, f.fields) == 2) {
        enter_field();
        continue;
      }
      result = k;
      break;
    }
    if (k == key::Enter || k == key::Tab || k == key::Down) {
      leave(cur + 1);
      continue;
    }
    if (k == key::Up || k == key::ShiftTab) {
      leave(cur - 1);
      continue;
    }
    if (k == key::Click) {
      for (int i = 0; i < n; ++i) {
        const Field& c = f.fields[size_t(i)];
        if (ev.row == r.top + c.row && ev.col >= r.left + c.col &&
            ev.col < r.left + c.col + value_width(c)) {
          if (i != cur) leave(i);
          break;
        }
      }
      continue;
    }
    switch (fl.type) {
      case Field::Type::Text:
        if (!edit->handle(k)) tk.beep();
        break;
      case Field::Type::YesNo:
        if (k == 'y' || k == 'Y')
          fl.yes_no = 'Y';
        else if (k == 'n' || k == 'N')
          fl.yes_no = 'N';
        else if (k == key::Space || k == key::Left || k == key::Right)
          fl.yes_no = fl.yes_no == 'Y' ? 'N' : 'Y';
        else
          tk.beep();
        break;
      case Field::Type::Choice: {
        int m = int(fl.choices.size());
        if (m == 0) {
          tk.beep();
          break;
        }
        if (k == key::Space || k == key::Right)
          fl.index = (fl.index + 1) % m;
        else if (k == key::Left)
          fl.index = (fl.index + m - 1) % m;
        else if (k > 32 && k < 128) {
          bool found = false;
          for (int step = 1; step <= m && !found; ++step) {
            int i = (fl.index + step) % m;
            if (!fl.choices[size_t(i)].empty() &&
                std::toupper(uint8_t(fl.choices[size_t(i)][0])) == std::toupper(k)) {
              fl.index = i;
              found = true;
            }
          }
          if (!found) tk.beep();
        } else {
          tk.beep();
        }
        break;
      }
    }
  }
  tk.close_window(w);
  tk.set_cursor(saved_cursor);
  return result;
}
}  // namespace ui
