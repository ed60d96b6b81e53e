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

bool is_exit_key(const Form& f, int k) {
  return std::find(f.exit_keys.begin(), f.exit_keys.end(), k) != f.exit_keys.end();
}

// The window's height and width: as given, or fitted around the fields,
// the title and the hint.
std::pair<int, int> window_size(const Form& f) {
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
  return {std::min(height, kRows), std::min(width, kCols)};
}

// Values that do not fit their field are cut or brought into range.
void fit_values(std::vector<Field>& fields) {
  for (auto& fl : fields) {
    if (fl.type == Field::Type::Text && int(fl.text.size()) > fl.width)
      fl.text.resize(size_t(std::max(0, fl.width)));
    if (fl.type == Field::Type::Choice && !fl.choices.empty())
      fl.index = std::clamp(fl.index, 0, int(fl.choices.size()) - 1);
  }
}

// A key on a yes/no field; false when the field does not take it.
bool yes_no_key(Field& fl, int k) {
  if (k == 'y' || k == 'Y')
    fl.yes_no = 'Y';
  else if (k == 'n' || k == 'N')
    fl.yes_no = 'N';
  else if (k == key::Space || k == key::Left || k == key::Right)
    fl.yes_no = fl.yes_no == 'Y' ? 'N' : 'Y';
  else
    return false;
  return true;
}

// A key on a choice field: Space and Right cycle on, Left back, a letter
// takes the next choice beginning with it. False when the field does not
// take the key.
bool choice_key(Field& fl, int k) {
  int m = int(fl.choices.size());
  if (m == 0) return false;
  if (k == key::Space || k == key::Right) {
    fl.index = (fl.index + 1) % m;
    return true;
  }
  if (k == key::Left) {
    fl.index = (fl.index + m - 1) % m;
    return true;
  }
  if (k <= 32 || k >= 128) return false;
  for (int step = 1; step <= m; ++step) {
    int i = (fl.index + step) % m;
    const std::string& choice = fl.choices[size_t(i)];
    if (!choice.empty() && std::toupper(uint8_t(choice[0])) == std::toupper(k)) {
      fl.index = i;
      return true;
    }
  }
  return false;
}

// The field whose value a click at screen (row, col) hits, -1 for none.
int clicked_field(const std::vector<Field>& fields, const Rect& r, int row, int col) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& c = fields[i];
    if (row == r.top + c.row && col >= r.left + c.col && col < r.left + c.col + value_width(c))
      return int(i);
  }
  return -1;
}

// One run of a form with fields: the field the cursor is in and the line
// editor of a text field.
class FormRun {
 public:
  FormRun(Toolkit& tk, Form& f, WinId w)
      : tk_(tk), f_(f), w_(w), n_(int(f.fields.size())), cur_(std::clamp(f.start, 0, n_ - 1)) {
    enter_field();
  }

  int run() {
    for (;;) {
      draw();
      if (std::optional<int> result = step(tk_.read_event())) return *result;
    }
  }

 private:
  void draw() {
    ColourSet cs = tk_.colours(f_.cls);
    for (int i = 0; i < n_; ++i) {
      const Field& fl = f_.fields[size_t(i)];
      tk_.print(w_, fl.row, label_start(fl), fl.label, cs.normal);
      tk_.print(w_, fl.row, fl.col, value_text(fl), i == cur_ ? cs.reverse : cs.highlight);
    }
    const Field& fl = f_.fields[size_t(cur_)];
    int pos = edit_ ? std::min(edit_->pos, value_width(fl) - 1) : 0;
    tk_.place_in(w_, fl.row, fl.col + pos);
    tk_.show_cursor(true);
  }

  void enter_field() {
    Field& fl = f_.fields[size_t(cur_)];
    edit_.reset();
    if (fl.type == Field::Type::Text) {
      edit_.emplace(fl.text, fl.width, (fl.flags & kUpper) != 0);
      edit_->insert = false;  // forms type over the old value
    }
  }

  // The check of the field being left; false when it keeps the cursor.
  bool check_passes() {
    if (f_.check && f_.check(cur_, f_.fields) == 2) {
      enter_field();
      return false;
    }
    return true;
  }

  // Leaves the current field for `next`, unless the check keeps the cursor.
  void leave(int next) {
    if (!check_passes()) return;
    cur_ = ((next % n_) + n_) % n_;
    enter_field();
  }

  // One key: the form's result when it ends the form.
  std::optional<int> step(const KeyEvent& ev) {
    int k = ev.code;
    if (k == key::Esc) return 0;
    if (is_exit_key(f_, k)) {
      if (check_passes()) return k;
      return std::nullopt;
    }
    if (k == key::Enter || k == key::Tab || k == key::Down) {
      leave(cur_ + 1);
    } else if (k == key::Up || k == key::ShiftTab) {
      leave(cur_ - 1);
    } else if (k == key::Click) {
      int i = clicked_field(f_.fields, tk_.rect(w_), ev.row, ev.col);
      if (i >= 0 && i != cur_) leave(i);
    } else if (!value_key(k)) {
      tk_.beep();
    }
    return std::nullopt;
  }

  // A key on the current field's value; false when the field does not take it.
  bool value_key(int k) {
    Field& fl = f_.fields[size_t(cur_)];
    switch (fl.type) {
      case Field::Type::Text:
        return edit_->handle(k);
      case Field::Type::YesNo:
        return yes_no_key(fl, k);
      case Field::Type::Choice:
        return choice_key(fl, k);
    }
    return false;
  }

  Toolkit& tk_;
  Form& f_;
  WinId w_;
  int n_;
  int cur_;
  std::optional<LineEdit> edit_;
};
}  // namespace

int form(Toolkit& tk, Form& f) {
  auto [height, width] = window_size(f);
  Window w = Window::sized(tk, f.row, f.col, height, width, f.title, f.cls);
  Rect r = tk.rect(w);
  if (!f.hint.empty()) tk.print(w, r.height() - 1, -1, f.hint, tk.colours(f.cls).border);
  Cursor saved_cursor = tk.cursor();
  int result = 0;
  if (f.fields.empty()) {
    // Nothing to edit: wait for Esc or an exit key.
    int k;
    do k = tk.read_key();
    while (k != key::Esc && !is_exit_key(f, k));
    result = k == key::Esc ? 0 : k;
  } else {
    fit_values(f.fields);
    result = FormRun(tk, f, w).run();
  }
  tk.set_cursor(saved_cursor);
  return result;
}
}  // namespace ui
