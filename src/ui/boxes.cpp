/*
 * Builds popup boxes on the toolkit: plain messages, questions with a row of choices, and prompts
 * with an edit field. Each box is sized and filled by one shared helper, which can reserve extra
 * rows under the text for the choices or the field. The boxes that wait for the user save the
 * cursor first, loop on keys until one ends the box, and put the cursor back before returning. The
 * others hand the open window to the caller.
 */
#include "ui/boxes.h"

#include <algorithm>
#include <cctype>

#include "base/scoped_value.h"
#include "ui/lineedit.h"

namespace ui {
namespace {
int widest(const std::vector<std::string>& lines) {
  int w = 0;
  for (auto& l : lines) w = std::max(w, int(l.size()));
  return w;
}

// A box around the lines: two blanks each side when they fit, else none
// (a line of 79 characters overlays the left border). In a box made wider
// by a long choice row, the shorter lines still keep inside the borders.
WinId open_lines(Toolkit& tk, int row, int col, const std::vector<std::string>& lines,
                 int extra_rows, int min_width, const std::string& title, int cls) {
  int inner = std::max({widest(lines), min_width, int(title.size())});
  // With 76 columns of content the box is 80 wide with two blanks each side; 77 gives 79 with one
  // blank; 79 is held to 80 and the text starts on the border.
  int width = inner + 4 <= kCols ? inner + 4 : std::min(inner + 2, kCols);
  WinId w = tk.open_sized(row, col, int(lines.size()) + 2 + extra_rows, width, title, cls);
  ColourSet cs = tk.colours(cls);
  int left = width == inner + 4 ? 2 : (width == inner + 2 ? 1 : 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int length = int(lines[i].size());
    int c = left;
    // Chosen per line: in an 80-column box a 76-character line starts at column 2, a 78-character
    // one at 1, a longer one at 0.
    if (left == 0) c = length <= width - 4 ? 2 : length <= width - 2 ? 1 : 0;
    if (length > width - 2) c = 0;
    tk.print(w, int(i) + 1, c, lines[i], cs.normal);
  }
  return w;
}
}  // namespace

WinId message_open(Toolkit& tk, int row, int col, const std::vector<std::string>& lines, int cls) {
  WinId w = open_lines(tk, row, col, lines, 0, 0, {}, cls);
  // No key is read here, so the box must be put on the screen explicitly.
  tk.refresh();
  return w;
}

int message_box(Toolkit& tk, int row, int col, const std::vector<std::string>& lines, int cls) {
  Cursor saved = tk.cursor();
  tk.show_cursor(false);
  Window w(tk, open_lines(tk, row, col, lines, 0, 0, {}, cls));
  int k = tk.read_key();
  tk.set_cursor(saved);
  return k;
}

WinId wait_window(Toolkit& tk, int row, int col, const std::string& text, int cls) {
  return message_open(tk, row, col, {text}, cls);
}

namespace {
// A box's lines as one line of words, for a message outside the screen.
std::string question_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    const size_t first = l.find_first_not_of(' ');
    // Blank lines are skipped so that they leave no double blanks in the joined text.
    if (first == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text += l.substr(first, l.find_last_not_of(' ') - first + 1);
  }
  return text;
}
}  // namespace

int choice_box(Toolkit& tk, int row, int col, const std::vector<std::string>& lines,
               const std::vector<std::string>& choices, int def, const std::string& title,
               int cls) {
  // An empty list gives the same answer as Esc, and the clamp and the modulo below need at least
  // one choice.
  if (choices.empty()) return 0;
  int row_width = 0;
  for (auto& c : choices) row_width += int(c.size()) + 2;
  // Three blanks between choices; one where three would take the row past
  // the box's frame.
  int gap = 3;
  if (row_width + gap * (int(choices.size()) - 1) > kCols - 4) gap = 1;
  // "Yes" and "No" take 5 + 4 columns plus a gap of 3, so 12; in a box 16 wide they start at
  // columns 2 and 10.
  row_width += gap * (int(choices.size()) - 1);
  Cursor saved = tk.cursor();
  tk.show_cursor(false);
  Window w(tk, open_lines(tk, row, col, lines, 2, row_width, title, cls));
  ColourSet cs = tk.colours(cls);
  Rect r = tk.rect(w);
  int crow = int(lines.size()) + 2;
  int start = (r.width() - row_width) / 2;
  std::vector<int> at;
  for (size_t i = 0, x = size_t(start); i < choices.size(); ++i) {
    at.push_back(int(x));
    x += choices[i].size() + 2 + size_t(gap);
  }
  int cur = std::clamp(def, 1, int(choices.size())) - 1;
  int result = 0;
  const base::ScopedValue<std::string> asking(tk.question(), question_text(lines));
  for (;;) {
    for (size_t i = 0; i < choices.size(); ++i) {
      bool on = int(i) == cur;
      tk.print(w, crow, at[i], " " + choices[i] + " ", on ? cs.reverse : cs.normal);
      char hot = hot_letter(choices[i]);
      // The extra 1 skips the blank printed before the choice. The highlighted choice keeps its
      // reverse bar unbroken.
      if (hot && !on) tk.set_attr(w, crow, at[i] + 1 + int(choices[i].find(hot)), 1, cs.highlight);
    }
    KeyEvent ev = tk.read_event();
    int k = ev.code;
    if (k == key::Esc) {
      result = 0;
      break;
    }
    if (k == key::Enter) {
      result = cur + 1;
      break;
    }
    if (k == key::Left || k == key::ShiftTab || k == key::Up) {
      cur = cur == 0 ? int(choices.size()) - 1 : cur - 1;
      continue;
    }
    if (k == key::Right || k == key::Tab || k == key::Down || k == key::Space) {
      cur = (cur + 1) % int(choices.size());
      continue;
    }
    if (k == key::Click) {
      bool hit = false;
      for (size_t i = 0; i < choices.size(); ++i)
        if (ev.row == r.top + crow && ev.col >= r.left + at[i] &&
            ev.col < r.left + at[i] + int(choices[i].size()) + 2) {
          result = int(i) + 1;
          hit = true;
        }
      if (hit) break;
      continue;
    }
    // Space never gets here, as it moves the highlight above. If two choices share a hot letter,
    // the first wins.
    if (k > 0 && k < 128) {
      char up = char(std::toupper(k));
      bool hit = false;
      for (size_t i = 0; i < choices.size() && !hit; ++i)
        if (up != 0 && hot_letter(choices[i]) == up) {
          result = int(i) + 1;
          hit = true;
        }
      if (hit) break;
    }
    tk.beep();
  }
  tk.set_cursor(saved);
  return result;
}

// yes_first only picks which choice is highlighted at the start; the order and the result codes
// stay the same.
int yes_no(Toolkit& tk, int row, int col, const std::vector<std::string>& lines, bool yes_first,
           int cls) {
  return choice_box(tk, row, col, lines, {"Yes", "No"}, yes_first ? 1 : 2, {}, cls);
}

int text_prompt(Toolkit& tk, int row, int col, const std::string& prompt, std::string& text,
                int width, bool upper, int cls) {
  return text_prompt(tk, row, col, std::vector<std::string>{prompt}, text, width, upper, cls);
}

int text_prompt(Toolkit& tk, int row, int col, const std::vector<std::string>& prompt,
                std::string& text, int width, bool upper, int cls) {
  width = std::clamp(width, 1, kCols - 4);
  // This cuts the caller's own string, so the loss remains even after Esc.
  if (int(text.size()) > width) text.resize(size_t(width));
  Cursor saved = tk.cursor();
  Window w(tk, open_lines(tk, row, col, prompt, 1, width, {}, cls));
  ColourSet cs = tk.colours(cls);
  Rect r = tk.rect(w);
  // A 76-column field under a 77-character prompt gets a box of 79, which leaves room for only one
  // blank.
  int fcol = r.width() >= width + 4 ? 2 : 1;
  const int frow = int(prompt.size()) + 1;
  LineEdit ed(text, width, upper);
  ed.pos = int(text.size());
  int result = 0;
  for (;;) {
    std::string shown = text;
    shown.resize(size_t(width), ' ');
    tk.print(w, frow, fcol, shown, cs.reverse);
    // In a full field the edit position can lie one past the end; the cursor then stays on the
    // last character.
    tk.place_in(w, frow, fcol + std::min(ed.pos, width - 1));
    tk.show_cursor(true);
    int k = tk.read_key();
    if (k == key::Esc) {
      result = key::Esc;
      break;
    }
    if (k == key::Enter) {
      result = key::Enter;
      break;
    }
    if (!ed.handle(k)) tk.beep();
  }
  tk.set_cursor(saved);
  return result;
}
}  // namespace ui
