/*
 * Runs a menu as a loop of drawing, waiting for an event and letting menu_key act on it, until
 * that yields a result. The items are worked on as a copy, cut to the limit and with ids filled
 * in, so the caller's menu is not altered. menu_key may move the bar, refuse the key, which makes
 * the loop beep, or give the value that menu returns.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ui {
namespace {
void draw_items(Toolkit& tk, WinId w, WinId hint_win, const std::vector<MenuItem>& items, int cur,
                const ColourSet& cs) {
  for (size_t i = 0; i < items.size(); ++i) {
    bool on = int(i) == cur;
    uint8_t a = on ? cs.reverse : cs.normal;
    tk.print_row(w, int(i) + 1, " " + items[i].text, a);
    char hot = hot_letter(items[i].text);
    if (hot && !on) {
      size_t p = items[i].text.find(hot);
      // The row is printed with a blank in front, so a hot letter at index 0 sits in window column
      // 2.
      tk.set_attr(w, int(i) + 1, 2 + int(p), 1, cs.highlight);
    }
  }
  if (hint_win != kScreen) tk.print_row(hint_win, 0, items[size_t(cur)].hint, cs.normal);
}

// What one key does to the menu: moves the bar (`cur`), ends the menu with
// a result, or is refused (`refused` set).
std::optional<int> menu_key(const Menu& m, const std::vector<MenuItem>& items, const Rect& r,
                            const KeyEvent& ev, int& cur, bool& refused) {
  const int n = int(items.size());
  int k = ev.code;
  refused = false;
  if (k == key::Esc) return 0;
  // F10 (-68) comes back as 68, so an item's id must not equal a negated exit key. Exit keys win
  // over Enter and hot letters.
  if (std::find(m.exit_keys.begin(), m.exit_keys.end(), k) != m.exit_keys.end()) return -k;
  if (k == key::Enter) return items[size_t(cur)].id;
  if (k == key::Up) {
    cur = cur == 0 ? n - 1 : cur - 1;
  } else if (k == key::Down) {
    cur = cur + 1 == n ? 0 : cur + 1;
  } else if (k == key::Home || k == key::PgUp) {
    cur = 0;
  } else if (k == key::End || k == key::PgDn) {
    cur = n - 1;
  } else if (k == key::Click) {
    int i = ev.row - r.top - 1;
    // The border takes one row, so a click on row r.top + 1 is item 0. A click elsewhere does
    // nothing and does not beep.
    if (ev.col > r.left && ev.col < r.right && i >= 0 && i < n) {
      cur = i;
      return items[size_t(i)].id;
    }
  } else {
    // Extended keys are negative and give 0 here, which the search does not match, so they end up
    // refused.
    char up = k > 0 && k < 256 ? char(std::toupper(k)) : 0;
    auto hit = std::find_if(items.begin(), items.end(), [&](const MenuItem& it) {
      return up != 0 && hot_letter(it.text) == up;
    });
    if (hit == items.end()) {
      refused = true;
      return std::nullopt;
    }
    cur = int(hit - items.begin());
    return hit->id;
  }
  return std::nullopt;
}
}  // namespace

int menu(Toolkit& tk, const Menu& m, int* last) {
  std::vector<MenuItem> items(m.items.begin(),
                              m.items.begin() + std::min<size_t>(m.items.size(), kMaxMenuItems));
  // An id of 0 would look like Esc to the caller.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == 0) items[i].id = int(i) + 1;
  if (items.empty()) return 0;
  // Two border columns and a blank on each side.
  int width = int(m.title.size()) + 4;
  for (auto& it : items) width = std::max(width, int(it.text.size()) + 4);
  width = std::min(width, kCols);
  int height = int(items.size()) + 2;
  Window w = Window::sized(tk, m.row, m.col, height, width, m.title, m.cls, Frame::Double);
  ColourSet cs = tk.colours(m.cls);
  bool hints =
      std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return !i.hint.empty(); });
  Window hint_win;
  if (hints)
    hint_win = Window::open(tk, m.hint_row, 0, m.hint_row, kCols - 1, {}, m.cls, Frame::None);
  tk.select_window(w);
  int cur = std::clamp(m.first, 1, int(items.size())) - 1;
  Cursor saved_cursor = tk.cursor();
  tk.show_cursor(false);

  std::optional<int> result;
  while (!result) {
    draw_items(tk, w, hint_win, items, cur, cs);
    bool refused = false;
    result = menu_key(m, items, tk.rect(w), tk.read_event(), cur, refused);
    if (refused) tk.beep();
  }
  if (last) *last = cur + 1;
  tk.set_cursor(saved_cursor);
  return *result;
}
}  // namespace ui
