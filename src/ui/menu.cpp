#include "ui/menu.h"

#include <algorithm>
#include <cctype>

namespace ui {
int menu(Toolkit& tk, const Menu& m, int* last) {
  std::vector<MenuItem> items(m.items.begin(),
                              m.items.begin() + std::min<size_t>(m.items.size(), kMaxMenuItems));
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == 0) items[i].id = int(i) + 1;
  if (items.empty()) return 0;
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

  auto draw = [&]() {
    for (size_t i = 0; i < items.size(); ++i) {
      bool on = int(i) == cur;
      uint8_t a = on ? cs.reverse : cs.normal;
      tk.print_row(w, int(i) + 1, " " + items[i].text, a);
      char hot = hot_letter(items[i].text);
      if (hot && !on) {
        size_t p = items[i].text.find(hot);
        tk.set_attr(w, int(i) + 1, 2 + int(p), 1, cs.highlight);
      }
    }
    if (hints) tk.print_row(hint_win, 0, items[size_t(cur)].hint, cs.normal);
  };

  int result = 0;
  for (;;) {
    draw();
    KeyEvent ev = tk.read_event();
    int k = ev.code;
    if (k == key::Esc) {
      result = 0;
      break;
    }
    if (std::find(m.exit_keys.begin(), m.exit_keys.end(), k) != m.exit_keys.end()) {
      result = -k;
      break;
    }
    if (k == key::Enter) {
      result = items[size_t(cur)].id;
      break;
    }
    if (k == key::Up) {
      cur = cur == 0 ? int(items.size()) - 1 : cur - 1;
      continue;
    }
    if (k == key::Down) {
      cur = cur + 1 == int(items.size()) ? 0 : cur + 1;
      continue;
    }
    if (k == key::Home || k == key::PgUp) {
      cur = 0;
      continue;
    }
    if (k == key::End || k == key::PgDn) {
      cur = int(items.size()) - 1;
      continue;
    }
    if (k == key::Click) {
      Rect r = tk.rect(w);
      int i = ev.row - r.top - 1;
      if (ev.col > r.left && ev.col < r.right && i >= 0 && i < int(items.size())) {
        cur = i;
        result = items[size_t(i)].id;
        break;
      }
      continue;
    }
    if (k > 0 && k < 256) {
      char up = char(std::toupper(k));
      auto hit = std::find_if(items.begin(), items.end(), [&](const MenuItem& it) {
        return hot_letter(it.text) == up && up != 0;
      });
      if (hit != items.end()) {
        cur = int(hit - items.begin());
        result = hit->id;
        break;
      }
    }
    tk.beep();
  }
  if (last) *last = cur + 1;
  tk.set_cursor(saved_cursor);
  return result;
}
}  // namespace ui
