/*
 * Shows scrolling lists: pick runs a PickList with a highlight bar, and text_window scrolls plain
 * lines without one. pick repeats draw_lines and list_key until a key ends the list. The state is
 * kept in the caller's PickList, which the on_key handler may change as well; draw_lines therefore
 * brings it back into range with fit before printing.
 */
#include "ui/picklist.h"

#include <algorithm>
#include <optional>

namespace ui {
// The two border lines are not counted: top 2 and bottom 20 leave 17 rows. The minimum of 1 keeps
// a page from being zero lines.
int PickList::rows() const { return std::max(1, bottom - top - 1); }

namespace {
// Keeps the current entry in range and on the visible page.
void fit(PickList& l) {
  int rows = l.rows();
  if (l.count <= 0) {
    l.current = 0;
    l.first = 0;
    return;
  }
  l.current = std::clamp(l.current, 0, l.count - 1);
  l.first = std::clamp(l.first, 0, std::max(0, l.count - 1));
  if (l.current < l.first) l.first = l.current;
  // Scrolls no further than needed: with 17 rows and first 0, current 17 makes first 1.
  if (l.current >= l.first + rows) l.first = l.current - rows + 1;
}

void draw_lines(Toolkit& tk, WinId w, PickList& l, const ColourSet& cs) {
  fit(l);
  for (int i = 0; i < l.rows(); ++i) {
    int e = l.first + i;
    if (e < l.count) {
      bool cur = e == l.current;
      uint8_t a = l.attr ? l.attr(e, cur) : (cur ? cs.reverse : cs.normal);
      tk.print_row(w, i + 1, l.line ? l.line(e) : std::string(), a);
    } else {
      tk.print_row(w, i + 1, {}, cs.normal);
    }
  }
}

// What the list does with a key of its own.
enum class Move { Moved, Chosen, Refused };

// The moving keys and clicks; a click on the current line chooses it.
Move move_key(PickList& l, const Rect& r, const KeyEvent& ev) {
  int rows = l.rows();
  switch (ev.code) {
    case key::Up:
      if (l.current > 0) --l.current;
      return Move::Moved;
    case key::Down:
      if (l.current + 1 < l.count) ++l.current;
      return Move::Moved;
    case key::PgUp:
      // Bar and page move together, so the bar stays on its screen row until an end is near: with
      // 17 rows, first 17 and current 20 become 0 and 3.
      l.current = std::max(0, l.current - rows);
      l.first = std::max(0, l.first - rows);
      return Move::Moved;
    case key::PgDn:
      l.current = std::min(std::max(0, l.count - 1), l.current + rows);
      // The first visible line stops where the last page is full: 40 entries in 17 rows give at
      // most 23.
      l.first = std::min(std::max(0, l.count - rows), l.first + rows);
      return Move::Moved;
    case key::Home:
      l.current = 0;
      l.first = 0;
      return Move::Moved;
    case key::End:
      l.current = std::max(0, l.count - 1);
      l.first = std::max(0, l.count - rows);
      return Move::Moved;
    case key::Click: {
      int i = ev.row - r.top - 1;
      // A click on the border or below the last entry changes nothing, and does not beep.
      if (ev.col > r.left && ev.col < r.right && i >= 0 && i < rows && l.first + i < l.count) {
        if (l.first + i == l.current) return Move::Chosen;
        l.current = l.first + i;
      }
      return Move::Moved;
    }
    default:
      return Move::Refused;
  }
}

// The key that ends the list, or nothing to go on.
std::optional<int> list_key(Toolkit& tk, PickList& l, const Rect& r, const KeyEvent& ev) {
  int k = ev.code;
  // Asked before Enter and the exit keys are looked at, so the handler can take over even those.
  if (l.on_key) {
    PickAction a = l.on_key(k, l);
    if (a == PickAction::End) return k;
    if (a == PickAction::Redraw) return std::nullopt;
  }
  if (k == key::Enter || std::find(l.exit_keys.begin(), l.exit_keys.end(), k) != l.exit_keys.end())
    return k;
  switch (move_key(l, r, ev)) {
    case Move::Chosen:
      return key::Enter;
    case Move::Refused:
      tk.beep();
      break;
    case Move::Moved:
      break;
  }
  return std::nullopt;
}
}  // namespace

PickResult pick(Toolkit& tk, PickList& l) {
  // The list's own window unless the caller gave one that is open.
  Window own;
  if (l.window == 0 || !tk.exists(l.window))
    own = Window::open(tk, l.top, l.left, l.bottom, l.right, l.title, l.cls);
  WinId w = own.is_open() ? own.id() : l.window;
  Rect r = tk.rect(w);
  // rows() and the paging work from these corners, so they must be those of the window in use,
  // which may be the caller's.
  l.top = r.top;
  l.left = r.left;
  l.bottom = r.bottom;
  l.right = r.right;
  ColourSet cs = tk.colours(l.cls);
  if (!l.footer.empty()) tk.print(w, r.height() - 1, -1, l.footer, cs.border);
  Cursor saved = tk.cursor();
  tk.show_cursor(false);
  std::optional<int> end;
  while (!end) {
    draw_lines(tk, w, l, cs);
    end = list_key(tk, l, r, tk.read_event());
  }
  // The handler may have changed the count or the current entry with the key that ended the list,
  // and no drawing follows to correct them.
  fit(l);
  tk.set_cursor(saved);
  return PickResult{l.count > 0 ? l.current : -1, *end};
}

PickResult pick_strings(Toolkit& tk, int top, int left, int bottom, int right,
                        const std::string& title, const std::vector<std::string>& entries,
                        const std::vector<int>& exit_keys, int current) {
  PickList l;
  l.top = top;
  l.left = left;
  l.bottom = bottom;
  l.right = right;
  l.title = title;
  l.count = int(entries.size());
  // Holds `entries` by reference, which is enough as the list does not outlive this call.
  l.line = [&](int i) { return " " + entries[size_t(i)]; };
  l.exit_keys = exit_keys;
  l.current = current;
  return pick(tk, l);
}

int text_window(Toolkit& tk, const std::string& title, const std::vector<std::string>& lines,
                int c) {
  Window w = Window::open(tk, 0, 0, kRows - 1, kCols - 1, title, c, Frame::Double);
  ColourSet cs = tk.colours(c);
  Cursor saved = tk.cursor();
  tk.show_cursor(false);
  const int rows = kRows - 2;
  int n = int(lines.size());
  int top = 0, k = 0;
  for (;;) {
    // The keys below move top without limits and this corrects it: End with 100 lines sets 100,
    // which becomes 77 with 23 rows showing.
    top = std::clamp(top, 0, std::max(0, n - rows));
    for (int i = 0; i < rows; ++i)
      tk.print_row(w, i + 1, top + i < n ? lines[size_t(top + i)] : std::string(), cs.normal);
    k = tk.read_key();
    if (k == key::Esc || k == key::Enter) break;
    switch (k) {
      case key::Up:
        --top;
        break;
      case key::Down:
        ++top;
        break;
      case key::PgUp:
        top -= rows;
        break;
      case key::PgDn:
        top += rows;
        break;
      case key::Home:
        top = 0;
        break;
      case key::End:
        top = n;
        break;
      default:
        tk.beep();
        break;
    }
  }
  tk.set_cursor(saved);
  return k;
}
}  // namespace ui
