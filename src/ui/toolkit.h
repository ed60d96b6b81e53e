// The screen toolkit: one 25x80 cell screen with a window stack, colour
// classes, hot keys and key input. Every screen of the system draws through
// one Toolkit instance; the modal operations (menu, form, boxes, prompt,
// pick list) are in menu.h, form.h, boxes.h and picklist.h and take the
// Toolkit by reference.
//
// Coordinates: screen rows 0-24, columns 0-79. Window output is relative to
// the window's top-left corner, so row 0 / column 0 is the border and the
// first line inside a bordered window is row 1. A row or column of -1 in
// open_window() and the boxes centres the window; a column of -1 in print()
// centres the text in the window (or on the screen).
// Texts are CP437 bytes; write cp437("░") for characters beyond ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/cp437.h"
#include "ui/keys.h"

namespace ui {

// Attributes of one window class.
struct ColourSet {
  uint8_t normal = 0x07, reverse = 0x70, highlight = 0x0F, border = 0x07;
};

// Window classes the system uses (colour sets 0, 1, 3, 4, 5 of the options).
namespace cls {
constexpr int Main = 0;    // main background, archive and restore screens
constexpr int Banner = 1;  // banner panel of the main screen
constexpr int Menu = -3;   // menus
constexpr int Popup = -2;  // pick lists, messages, boxes
constexpr int Form = -5;   // input forms and prompts
// Classes handed their colour set by the screen that opens the window, so a
// changed set shows the next time the window opens.
constexpr int Thermometer = 12;  // the progress thermometer (colour set 12)
constexpr int DiskMount = 13;    // disk-mount prompts (colour set 13)
constexpr int DiskStats = 14;    // disk statistics panels (colour set 14)
}  // namespace cls

// A colour set as the options record keeps it: normal, highlight, border,
// reverse, two bytes carried along.
using OptionColours = std::array<uint8_t, 6>;

enum class Frame { None, Single, Double };

using WinId = int;  // window handle; 0 is the full screen
constexpr WinId kScreen = 0;

struct Rect {
  int top = 0, left = 0, bottom = kRows - 1, right = kCols - 1;
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
};

class Toolkit {
 public:
  explicit Toolkit(std::unique_ptr<Backend> backend);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Start: takes over the display (clears it to white on black). Stop:
  // gives the display back as it was found; calling it twice is harmless.
  void start();
  void stop();
  bool running() const { return running_; }
  Backend& backend() { return *backend_; }
  bool colour_display() const { return backend_->colour(); }

  // ---- colour classes
  // Argument order as the colour sets are handed over: normal, reverse,
  // highlight, border.
  void set_class(int cls, uint8_t normal, uint8_t reverse, uint8_t highlight, uint8_t border);
  ColourSet colours(int cls) const;
  // Hands class `cls` the colours of an options colour set; returns `cls`.
  int set_class(int cls, const OptionColours& set) {
    set_class(cls, set[0], set[3], set[1], set[2]);
    return cls;
  }

  // ---- hot keys: run from inside every key read of the toolkit
  using HotKey = std::function<void()>;
  void set_hot_key(int code, HotKey handler);
  // Removes the handler of `code` and hands it back (empty when none).
  HotKey take_hot_key(int code);
  bool has_hot_key(int code) const;

  // ---- keys
  // Shows the screen, waits for a key and returns it. Hot keys are run here
  // and do not come back; the read goes on after them.
  KeyEvent read_event();
  int read_key() { return read_event().code; }
  // The question the screen asks while it waits, named when no key can
  // ever come for it; empty for screens that ask nothing in words.
  std::string& question() { return question_; }
  KeyEvent last_click() const { return last_click_; }
  bool key_waiting();
  void flush_keys();
  void beep();  // error beep
  void sound(Sound what, int sequence = 0) { backend_->sound(what, sequence); }
  void pause(int milliseconds);  // shows the screen, then waits
  void refresh();                // shows the screen now

  // ---- windows
  // Opens a window over the screen, saving what it covers. The interior is
  // filled with the class's normal colour, the frame drawn in its border
  // colour and the title centred in the top border. A negative top or left
  // centres the window, keeping its height or width (open_sized() is the
  // handier form for that).
  WinId open_window(int top, int left, int bottom, int right, std::string_view title = {},
                    int cls = cls::Popup, Frame frame = Frame::Single);
  // A window of a size; row or column -1 centres it.
  WinId open_sized(int row, int col, int height, int width, std::string_view title = {},
                   int cls = cls::Popup, Frame frame = Frame::Single);
  // Restores what the window covered and forgets it.
  void close_window(WinId w);
  // Hide keeps the window's contents; show puts them back where they were.
  void hide_window(WinId w);
  void show_window(WinId w);
  void move_window(WinId w, int top, int left);
  void select_window(WinId w) { selected_ = exists(w) ? w : kScreen; }
  WinId selected() const { return selected_; }
  bool exists(WinId w) const { return w == kScreen || windows_.count(w) != 0; }
  bool visible(WinId w) const;
  Rect rect(WinId w) const;
  int window_class(WinId w) const;
  ColourSet window_colours(WinId w) const { return colours(window_class(w)); }
  // Redraws the frame and title (after a title change or drawing over it).
  void draw_frame(WinId w, std::string_view title);

  // ---- output (clipped to the window)
  void print(WinId w, int row, int col, std::string_view text, uint8_t attr);
  void print(int row, int col, std::string_view text, uint8_t attr) {
    print(kScreen, row, col, text, attr);
  }
  // The text padded with blanks (or cut) to the width of the window's
  // interior, from column 1 (column 0 for the screen or a frameless window).
  void print_row(WinId w, int row, std::string_view text, uint8_t attr);
  void put_char(WinId w, int row, int col, uint8_t ch, uint8_t attr);
  // Recolours `length` cells without changing their characters.
  void set_attr(WinId w, int row, int col, int length, uint8_t attr);
  void fill(WinId w, int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);
  // Scrolls rows top..bottom of columns left..right by `lines` (positive up,
  // negative down), blanking the freed rows in `attr`.
  void scroll(WinId w, int top, int left, int bottom, int right, int lines, uint8_t attr);
  // Blanks the window's interior in its normal colour (the screen: all of it).
  void clear(WinId w = kScreen);
  void clear_screen(uint8_t attr);

  // ---- cursor (screen coordinates; place_in takes window coordinates)
  void show_cursor(bool on) { cursor_.visible = on; }
  void place_cursor(int row, int col) {
    cursor_.row = row;
    cursor_.col = col;
  }
  void place_in(WinId w, int row, int col);
  Cursor cursor() const { return cursor_; }
  void set_cursor(const Cursor& c) { cursor_ = c; }

  // ---- reading the screen back (tests, dumps)
  const Cells& cells() const { return cells_; }
  Cell cell(int row, int col) const;
  std::string row_text(int row) const;  // 80 CP437 bytes
  std::string text() const;             // 25 rows as UTF-8, one per line
  // Each row as 80 characters then 80 attribute bytes in hex:
  // "<text>|<2 hex digits per cell>", one row a line.
  std::string dump_with_attributes() const;

  // Runs `body` with the terminal handed over (for commands run outside),
  // then shows `prompt` and waits for a key (no prompt: no wait, for a
  // full-screen program that leaves nothing to read).
  void run_outside(const std::function<void()>& body, const std::string& prompt);

 private:
  KeyEvent next_key();
  std::string question_;
  struct WindowState {
    Rect r;
    int cls = 0;
    Frame frame = Frame::Single;
    std::string title;
    bool visible = true;
    std::vector<Cell> beneath;   // what the window covers while shown
    std::vector<Cell> contents;  // its own cells while hidden
  };
  std::vector<Cell> save(const Rect& r) const;
  void restore(const Rect& r, const std::vector<Cell>& saved);
  Rect origin(WinId w) const;  // where window output goes
  Cell* at(int row, int col);

  std::unique_ptr<Backend> backend_;
  Cells cells_{};
  Cursor cursor_{};
  bool running_ = false;
  std::map<int, ColourSet> classes_;
  std::map<int, HotKey> hot_keys_;
  std::vector<int> hot_running_;
  std::map<WinId, WindowState> windows_;
  WinId next_id_ = 1;
  WinId selected_ = kScreen;
  KeyEvent last_click_{};
};

// A toolkit window that closes itself: it owns the window from opening to
// the end of its scope (or close()), so no path can leave a window on the
// screen or close one twice. It converts to its WinId for drawing.
class Window {
 public:
  Window() = default;
  // Opens a window as Toolkit::open_window / open_sized do.
  static Window open(Toolkit& tk, int top, int left, int bottom, int right,
                     std::string_view title = {}, int cls = cls::Popup,
                     Frame frame = Frame::Single) {
    return Window(tk, tk.open_window(top, left, bottom, right, title, cls, frame));
  }
  static Window sized(Toolkit& tk, int row, int col, int height, int width,
                      std::string_view title = {}, int cls = cls::Popup,
                      Frame frame = Frame::Single) {
    return Window(tk, tk.open_sized(row, col, height, width, title, cls, frame));
  }
  // Takes over a window that is already open (one a box function opened).
  Window(Toolkit& tk, WinId id) : tk_(&tk), id_(id) {}
  ~Window() { close(); }
  Window(Window&& other) noexcept : tk_(other.tk_), id_(other.id_) { other.id_ = kScreen; }
  Window& operator=(Window&& other) noexcept {
    if (this != &other) {
      close();
      tk_ = other.tk_;
      id_ = other.id_;
      other.id_ = kScreen;
    }
    return *this;
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Closes the window now (harmless when already closed).
  void close() {
    if (tk_ && id_ != kScreen && tk_->exists(id_)) tk_->close_window(id_);
    id_ = kScreen;
  }
  WinId id() const { return id_; }
  operator WinId() const { return id_; }
  bool is_open() const { return id_ != kScreen; }

 private:
  Toolkit* tk_ = nullptr;
  WinId id_ = kScreen;
};

// Takes a hot key's handler away for a scope and puts it back at its end,
// on every way out (screens that must not be interrupted by the key).
class HotKeyPause {
 public:
  HotKeyPause(Toolkit& tk, int code) : tk_(tk), code_(code), handler_(tk.take_hot_key(code)) {}
  ~HotKeyPause() {
    if (handler_) tk_.set_hot_key(code_, std::move(handler_));
  }
  HotKeyPause(const HotKeyPause&) = delete;
  HotKeyPause& operator=(const HotKeyPause&) = delete;

 private:
  Toolkit& tk_;
  int code_;
  Toolkit::HotKey handler_;
};

// The hot letter of a menu item or choice: its first capital letter or
// digit, 0 when it has none.
char hot_letter(std::string_view text);
}  // namespace ui
