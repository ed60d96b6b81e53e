/*
 * Draws into an in-memory array of cells, which the back end shows when present() gets it together
 * with the cursor, for example on a refresh, a pause or a key read. Window output is turned into
 * screen coordinates, clipped to the window's rectangle and written to those shared cells. A
 * window stores the cells it covers when it opens or is shown again, and closing or hiding it
 * writes them back. Overlapping windows therefore have to be closed in reverse order of opening,
 * or old cells land on newer ones. Key reads also run the hot key handlers, which may draw and
 * read keys themselves.
 */
#include "ui/toolkit.h"

#include <algorithm>
#include <cstdio>

#include "base/program_exit.h"

namespace ui {
namespace {
// Frame characters: top-left, top-right, bottom-left, bottom-right,
// horizontal, vertical.
struct FrameChars {
  uint8_t tl, tr, bl, br, h, v;
};
constexpr FrameChars kSingle{218, 191, 192, 217, 196, 179};
constexpr FrameChars kDouble{201, 187, 200, 188, 205, 186};

int clampi(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

char hot_letter(std::string_view text) {
  // Small letters and bytes beyond ASCII are passed over: "eXit" gives X, "save" gives 0.
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  return 0;
}

Toolkit::Toolkit(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  // Colour sets of a colour display until the options record is applied.
  set_class(cls::Main, 27, 30, 31, 30);
  set_class(cls::Banner, 48, 3, 62, 63);
  set_class(cls::Menu, 113, 7, 116, 112);
  set_class(cls::Popup, 78, 112, 79, 79);
  set_class(cls::Form, 113, 11, 126, 121);
}

Toolkit::~Toolkit() {
  // An exception leaving a destructor would end the program, so a failing stop() is swallowed
  // here.
  try {
    stop();
  } catch (...) {
  }
}

void Toolkit::start() {
  if (running_) return;
  backend_->start();
  // Set after the back end has started: if its start throws, the flag stays false and stop()
  // leaves the back end alone.
  running_ = true;
  clear_screen(0x07);
}

void Toolkit::stop() {
  if (!running_) return;
  // Cleared first, so that a throw from the back end's stop does not make the destructor call it
  // again.
  running_ = false;
  backend_->stop();
}

void Toolkit::set_class(int c, uint8_t normal, uint8_t reverse, uint8_t highlight, uint8_t border) {
  classes_[c] = ColourSet{normal, reverse, highlight, border};
}

ColourSet Toolkit::colours(int c) const {
  auto it = classes_.find(c);
  // A class without a set gets the defaults of ColourSet. Classes 12 to 14 are not set in the
  // constructor and look like that until set_class() is called for them.
  return it == classes_.end() ? ColourSet{} : it->second;
}

void Toolkit::set_hot_key(int code, HotKey handler) {
  // An empty handler removes the key, so the map holds no empty function and read_event() can call
  // whatever it finds.
  if (handler)
    hot_keys_[code] = std::move(handler);
  else
    hot_keys_.erase(code);
}

Toolkit::HotKey Toolkit::take_hot_key(int code) {
  auto it = hot_keys_.find(code);
  if (it == hot_keys_.end()) return {};
  HotKey h = std::move(it->second);
  hot_keys_.erase(it);
  return h;
}

bool Toolkit::has_hot_key(int code) const { return hot_keys_.count(code) != 0; }

// The back end's next key; when none can come, the end says which
// question was waiting for it.
KeyEvent Toolkit::next_key() {
  try {
    return backend_->read_key();
  } catch (base::ProgramExit& e) {
    // The prefix is six characters long, which is what substr(6) drops. With the question "Go
    // on?", the text "brim: no input" becomes "brim: "Go on?" needs an answer: no input".
    if (e.status == base::exit_status::NoInput && !question_.empty() &&
        e.error_text.rfind("brim: ", 0) == 0)
      e.error_text = "brim: \"" + question_ + "\" needs an answer: " + e.error_text.substr(6);
    // Rethrows the object that was caught by reference, so the changed text travels with it.
    throw;
  }
}

KeyEvent Toolkit::read_event() {
  for (;;) {
    // Inside the loop, so that what a hot key handler left on the screen is shown before the next
    // wait.
    backend_->present(cells_, cursor_);
    KeyEvent ev = next_key();
    // Stored before the hot key lookup, so a handler bound to the click can already read it from
    // last_click().
    if (ev.code == key::Click) last_click_ = ev;
    auto it = hot_keys_.find(ev.code);
    // A hot key does not start again from inside its own handler: there it
    // is an ordinary key.
    if (it != hot_keys_.end() &&
        std::find(hot_running_.begin(), hot_running_.end(), ev.code) == hot_running_.end()) {
      HotKey handler = it->second;  // the handler may replace itself
      // The handler may move or hide the cursor; the screen that is waiting for a key gets its own
      // back.
      Cursor saved = cursor_;
      // A list and not a flag, because a handler that reads keys can start a different hot key.
      // With A and then B running, another A is returned as an ordinary key.
      hot_running_.push_back(ev.code);
      // The key counts as running until the handler is done, on every way out.
      struct Running {
        std::vector<int>& keys;
        // Handlers nest, so an inner one has removed its code by now and the last entry is this
        // one's.
        ~Running() { keys.pop_back(); }
      } running{hot_running_};
      handler();
      cursor_ = saved;
      continue;
    }
    return ev;
  }
}

bool Toolkit::key_waiting() {
  // Shown first, so a loop that polls for keys keeps the display up to date.
  backend_->present(cells_, cursor_);
  return backend_->key_waiting();
}

void Toolkit::flush_keys() { backend_->flush_keys(); }
void Toolkit::beep() { backend_->sound(Sound::Beep, 0); }

void Toolkit::pause(int milliseconds) {
  backend_->present(cells_, cursor_);
  backend_->pause(milliseconds);
}

void Toolkit::refresh() { backend_->present(cells_, cursor_); }

// ---- windows

std::vector<Cell> Toolkit::save(const Rect& r) const {
  std::vector<Cell> out;
  out.reserve(size_t(std::max(0, r.height() * r.width())));
  // Row by row from the left. restore() walks the same way, and a cell's position in the list is
  // all that ties it to its place.
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) out.push_back(cell(y, x));
  return out;
}

void Toolkit::restore(const Rect& r, const std::vector<Cell>& saved) {
  // Counts cells off the screen too, which keeps the rest lined up with what save() stored.
  size_t i = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x, ++i)
      if (Cell* c = at(y, x); c && i < saved.size()) *c = saved[i];
}

Cell* Toolkit::at(int row, int col) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return nullptr;
  // Cells lie row by row: row 2, column 5 is cell 2 * 80 + 5 = 165.
  return &cells_[size_t(row * kCols + col)];
}

Cell Toolkit::cell(int row, int col) const {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return Cell{};
  return cells_[size_t(row * kCols + col)];
}

WinId Toolkit::open_sized(int row, int col, int height, int width, std::string_view title, int c,
                          Frame frame) {
  height = clampi(height, 1, kRows);
  width = clampi(width, 1, kCols);
  // Five rows at row -1 get top (25 - 5) / 2 = 10 and cover rows 10 to 14. At row 22 they are not
  // moved up: open_window() cuts them to rows 22 to 24.
  int top = row < 0 ? (kRows - height) / 2 : row;
  int left = col < 0 ? (kCols - width) / 2 : col;
  return open_window(top, left, top + height - 1, left + width - 1, title, c, frame);
}

WinId Toolkit::open_window(int top, int left, int bottom, int right, std::string_view title, int c,
                           Frame frame) {
  if (top < 0 && bottom >= 0) {  // centred vertically, keeping the height
    int h = bottom - top + 1;
    top = (kRows - h) / 2;
    bottom = top + h - 1;
  }
  if (left < 0 && right >= 0) {
    int w = right - left + 1;
    left = (kCols - w) / 2;
    right = left + w - 1;
  }
  Rect r;
  // Taking the smaller and larger value accepts the corners in either order; clamping then cuts
  // the rectangle to the screen.
  r.top = clampi(std::min(top, bottom), 0, kRows - 1);
  r.bottom = clampi(std::max(top, bottom), 0, kRows - 1);
  r.left = clampi(std::min(left, right), 0, kCols - 1);
  r.right = clampi(std::max(left, right), 0, kCols - 1);
  WindowState win;
  win.r = r;
  win.cls = c;
  win.frame = frame;
  win.title = std::string(title);
  // Has to come before the fill below, which overwrites these cells.
  win.beneath = save(r);
  WinId id = next_id_++;
  // Stored before draw_frame(), which finds the window by its id.
  windows_[id] = std::move(win);
  ColourSet cs = colours(c);
  // The rectangle is in screen coordinates already, so the drawing goes through kScreen and not
  // through the new id.
  fill(kScreen, r.top, r.left, r.bottom, r.right, ' ', cs.normal);
  draw_frame(id, title);
  selected_ = id;
  return id;
}

void Toolkit::draw_frame(WinId w, std::string_view title) {
  auto it = windows_.find(w);
  if (it == windows_.end()) return;
  WindowState& win = it->second;
  win.title = std::string(title);
  if (win.frame == Frame::None) return;
  const FrameChars& f = win.frame == Frame::Double ? kDouble : kSingle;
  const Rect& r = win.r;
  uint8_t a = colours(win.cls).border;
  for (int x = r.left; x <= r.right; ++x) {
    put_char(kScreen, r.top, x, f.h, a);
    put_char(kScreen, r.bottom, x, f.h, a);
  }
  for (int y = r.top; y <= r.bottom; ++y) {
    put_char(kScreen, y, r.left, f.v, a);
    put_char(kScreen, y, r.right, f.v, a);
  }
  // The corners come last because both edge loops run across them.
  put_char(kScreen, r.top, r.left, f.tl, a);
  put_char(kScreen, r.top, r.right, f.tr, a);
  put_char(kScreen, r.bottom, r.left, f.bl, a);
  put_char(kScreen, r.bottom, r.right, f.br, a);
  if (!title.empty() && r.width() > 2) {
    // Two cells are held back so that the corners survive. In a window 20 wide, a title of 6
    // starts (20 - 6) / 2 = 7 cells from the left edge.
    std::string t(title.substr(0, size_t(r.width() - 2)));
    print(kScreen, r.top, r.left + (r.width() - int(t.size())) / 2, t, a);
  }
}

void Toolkit::close_window(WinId w) {
  auto it = windows_.find(w);
  if (it == windows_.end()) return;
  // A hidden window has given its covered cells back already; writing them again would bring up an
  // outdated picture.
  if (it->second.visible) restore(it->second.r, it->second.beneath);
  windows_.erase(it);
  if (selected_ == w) {
    selected_ = kScreen;
    // The map runs in order of id and ids count upwards, so the last match is the visible window
    // opened latest.
    for (auto& [id, win] : windows_)
      if (win.visible) selected_ = id;  // the topmost shown window
  }
}

void Toolkit::hide_window(WinId w) {
  auto it = windows_.find(w);
  if (it == windows_.end() || !it->second.visible) return;
  it->second.contents = save(it->second.r);
  restore(it->second.r, it->second.beneath);
  it->second.visible = false;
}

void Toolkit::show_window(WinId w) {
  auto it = windows_.find(w);
  if (it == windows_.end() || it->second.visible) return;
  // Taken anew, since the screen may have changed while the window was hidden.
  it->second.beneath = save(it->second.r);
  restore(it->second.r, it->second.contents);
  it->second.contents.clear();
  it->second.visible = true;
}

void Toolkit::move_window(WinId w, int top, int left) {
  auto it = windows_.find(w);
  if (it == windows_.end()) return;
  bool was_visible = it->second.visible;
  // Hidden while it moves, so the old place is restored under the old rectangle and the new cover
  // is saved under the new one. The size stays the same, so the stored contents still fit.
  hide_window(w);
  Rect& r = it->second.r;
  int h = r.height(), wd = r.width();
  // Keeps the whole window on the screen: with 5 rows the top is at most 20.
  r.top = clampi(top, 0, kRows - h);
  r.left = clampi(left, 0, kCols - wd);
  r.bottom = r.top + h - 1;
  r.right = r.left + wd - 1;
  if (was_visible) show_window(w);
}

bool Toolkit::visible(WinId w) const {
  if (w == kScreen) return true;
  auto it = windows_.find(w);
  return it != windows_.end() && it->second.visible;
}

Rect Toolkit::rect(WinId w) const {
  auto it = windows_.find(w);
  // The screen has no entry in the map and gets the default rectangle, which is the full screen.
  // An id that has been closed gets the same.
  return it == windows_.end() ? Rect{} : it->second.r;
}

int Toolkit::window_class(WinId w) const {
  auto it = windows_.find(w);
  return it == windows_.end() ? cls::Main : it->second.cls;
}

Rect Toolkit::origin(WinId w) const { return rect(w); }

// ---- output

void Toolkit::print(WinId w, int row, int col, std::string_view text, uint8_t attr) {
  Rect r = origin(w);
  if (col < 0) col = (r.width() - int(text.size())) / 2;
  if (col < 0) {  // wider than the window: cut on the left side
    // A text of 90 on the 80-column screen gives column -5: five bytes go here, and the loop below
    // stops after 80, which drops five on the right.
    text.remove_prefix(std::min(text.size(), size_t(-col)));
    col = 0;
  }
  int y = r.top + row;
  if (row < 0 || y > r.bottom) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int x = r.left + col + int(i);
    if (x > r.right) break;
    if (Cell* c = at(y, x)) *c = Cell{uint8_t(text[i]), attr};
  }
}

void Toolkit::print_row(WinId w, int row, std::string_view text, uint8_t attr) {
  Rect r = origin(w);
  auto it = windows_.find(w);
  bool framed = it != windows_.end() && it->second.frame != Frame::None;
  int first = framed ? 1 : 0;
  int width = r.width() - (framed ? 2 : 0);
  if (width <= 0) return;
  std::string line(text.substr(0, size_t(width)));
  // The padding wipes what stood in the row before. A framed window 40 wide gets 38 characters, in
  // columns 1 to 38.
  line.resize(size_t(width), ' ');
  print(w, row, first, line, attr);
}

void Toolkit::put_char(WinId w, int row, int col, uint8_t ch, uint8_t attr) {
  Rect r = origin(w);
  if (row < 0 || col < 0 || r.top + row > r.bottom || r.left + col > r.right) return;
  if (Cell* c = at(r.top + row, r.left + col)) *c = Cell{ch, attr};
}

void Toolkit::set_attr(WinId w, int row, int col, int length, uint8_t attr) {
  Rect r = origin(w);
  if (row < 0 || r.top + row > r.bottom) return;
  for (int i = 0; i < length; ++i) {
    int x = r.left + col + i;
    // Skips cells left of the window but goes on, because later ones may lie inside it.
    if (col + i < 0) continue;
    if (x > r.right) break;
    if (Cell* c = at(r.top + row, x)) c->attr = attr;
  }
}

void Toolkit::fill(WinId w, int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  Rect r = origin(w);
  for (int y = std::max(0, top); y <= bottom && r.top + y <= r.bottom; ++y)
    for (int x = std::max(0, left); x <= right && r.left + x <= r.right; ++x)
      if (Cell* c = at(r.top + y, r.left + x)) *c = Cell{ch, attr};
}

void Toolkit::scroll(WinId w, int top, int left, int bottom, int right, int lines, uint8_t attr) {
  Rect r = origin(w);
  top = std::max(0, top);
  left = std::max(0, left);
  // The limit is the window and not its interior, so for a framed window the caller passes rows
  // and columns inside the border.
  bottom = std::min(bottom, r.height() - 1);
  right = std::min(right, r.width() - 1);
  if (top > bottom || left > right || lines == 0) return;
  int h = bottom - top + 1;
  if (lines >= h || -lines >= h) {
    fill(w, top, left, bottom, right, ' ', attr);
    return;
  }
  auto row_cells = [&](int y) {
    std::vector<Cell> v;
    for (int x = left; x <= right; ++x) v.push_back(cell(r.top + y, r.left + x));
    return v;
  };
  auto put_row = [&](int y, const std::vector<Cell>& v) {
    for (int x = left; x <= right; ++x)
      if (Cell* c = at(r.top + y, r.left + x)) *c = v[size_t(x - left)];
  };
  if (lines > 0) {
    // Goes from the top down, so a row is read before it is overwritten. Rows 1 to 10 scrolled by
    // 2: row 3 moves to 1, row 10 to 8, then 9 and 10 are blanked.
    for (int y = top; y + lines <= bottom; ++y) put_row(y, row_cells(y + lines));
    fill(w, bottom - lines + 1, left, bottom, right, ' ', attr);
  } else {
    int n = -lines;
    // From the bottom up for the same reason, as the rows now move down.
    for (int y = bottom; y - n >= top; --y) put_row(y, row_cells(y - n));
    fill(w, top, left, top + n - 1, right, ' ', attr);
  }
}

void Toolkit::clear(WinId w) {
  if (w == kScreen) {
    clear_screen(colours(cls::Main).normal);
    return;
  }
  auto it = windows_.find(w);
  if (it == windows_.end()) return;
  Rect r = it->second.r;
  // Leaves the border cells of a framed window untouched.
  int inset = it->second.frame == Frame::None ? 0 : 1;
  fill(w, inset, inset, r.height() - 1 - inset, r.width() - 1 - inset, ' ',
       colours(it->second.cls).normal);
}

void Toolkit::clear_screen(uint8_t attr) { cells_.fill(Cell{' ', attr}); }

void Toolkit::place_in(WinId w, int row, int col) {
  Rect r = origin(w);
  place_cursor(r.top + row, r.left + col);
}

// ---- reading back

std::string Toolkit::row_text(int row) const {
  std::string s;
  for (int x = 0; x < kCols; ++x) s += char(cell(row, x).ch);
  return s;
}

std::string Toolkit::text() const {
  std::string out;
  for (int y = 0; y < kRows; ++y) {
    out += cp437_to_utf8(row_text(y));
    out += '\n';
  }
  return out;
}

std::string Toolkit::dump_with_attributes() const {
  std::string out;
  // Room for two hex digits and the closing zero.
  char hex[3];
  for (int y = 0; y < kRows; ++y) {
    out += cp437_to_utf8(row_text(y));
    out += '|';
    for (int x = 0; x < kCols; ++x) {
      std::snprintf(hex, sizeof hex, "%02X", cell(y, x).attr);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

void Toolkit::run_outside(const std::function<void()>& body, const std::string& prompt) {
  backend_->present(cells_, cursor_);
  // The prompt is drawn here and a key awaited just when the back end returns false and there is a
  // prompt to show.
  if (backend_->run_outside(body, prompt) || prompt.empty()) return;
  print(kScreen, cursor_.row, cursor_.col, prompt, 0x07);
  read_event();
}
}  // namespace ui
