// Terminal back end. This is the one file of the toolkit that talks to the
// terminal (ncursesw) and handles fatal signals; raw console input while a
// command owns the terminal comes from the DOS layer.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include "ui/terminal.h"

#include <ncursesw/curses.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/program_exit.h"
#include "ui/cp437.h"

namespace ui {
namespace {
// Custom key codes for sequences ncurses may not know by name.
constexpr int kAltF2Code = KEY_MAX + 1;

// PC colour numbers (blue = 1, red = 4) to curses colour numbers.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalBackend;
// The one backend that is running. A signal handler cannot be given any
// context, so restoring the terminal on a crash signal needs this pointer;
// it is set only while a terminal back end is started.
TerminalBackend* g_active = nullptr;

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                             SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void restore_on_signal(int sig);

constexpr const char* kUnattendedRecipe =
    "or run it unattended: brim PATH /BA /S with /ND or /DEL asks nothing";

// A key is needed and none can ever come.
[[noreturn]] void no_input(const char* why) {
  base::terminate_with_error(base::exit_status::NoInput,
                             std::string("brim: ") + why + "; " + kUnattendedRecipe);
}

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(std::function<int()> console_key)
      : console_key_(std::move(console_key)) {}
  ~TerminalBackend() override { stop(); }

  void start() override {
    if (started_) return;
    std::setlocale(LC_ALL, "");
    // The screen is drawn in Unicode; without a UTF-8 locale (LANG unset)
    // take the C one that every system has.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    std::string name = ctype ? ctype : "";
    if (name.find("UTF-8") == std::string::npos && name.find("utf8") == std::string::npos)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!std::getenv("ESCDELAY")) set_escdelay(25);
    // newterm, unlike initscr, comes back when TERM is unset or unknown: the
    // program then runs without a screen, and ends at the first key it needs.
    const char* term = std::getenv("TERM");
    if (term && *term) screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
      detached_ = true;
      return;
    }
    started_ = true;
    g_active = this;
    for (int s : kFatalSignals) old_[index(s)] = std::signal(s, restore_on_signal);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED, nullptr);
    mouseinterval(0);
    define_key("\033[1;3Q", kAltF2Code);   // xterm-style Alt-F2
    define_key("\033\033OQ", kAltF2Code);  // Esc-prefixed Alt-F2
    define_key("\033[12;3~", kAltF2Code);  // rxvt-style
    colours_ = has_colors();
    if (colours_) {
      start_color();
      sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    }
    curs_set(0);
    erase();
  }

  void stop() override {
    if (!started_) return;
    started_ = false;
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fflush(stdout);
    for (int s : kFatalSignals)
      std::signal(s, old_[index(s)] == SIG_ERR ? SIG_DFL : old_[index(s)]);
    if (g_active == this) g_active = nullptr;
  }

  // Called from the signal handler: only the restoring part.
  void emergency_stop() {
    if (!started_) return;
    started_ = false;
    endwin();
  }

  void present(const Cells& cells, const Cursor& cursor) override {
    if (!started_) return;
    if (&cells != &last_cells_) {
      last_cells_ = cells;
      last_cursor_ = cursor;
    }
    if (LINES < kRows || COLS < kCols) {
      erase();
      std::string msg = "BRIMVALE needs a terminal of 80x25.";
      std::string msg2 = "This one is " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                         ": please enlarge it.";
      mvaddnstr(0, 0, msg.c_str(), COLS);
      if (LINES > 1) mvaddnstr(1, 0, msg2.c_str(), COLS);
      curs_set(0);
      refresh();
      small_ = true;
      return;
    }
    if (small_) {
      erase();
      small_ = false;
    }
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kCols; ++x) {
        const Cell& c = cells[size_t(y * kCols + x)];
        wchar_t wc[2] = {wchar_t(cp437_to_unicode(c.ch)), 0};
        attr_t a = A_NORMAL;
        short pair = attribute(c.attr, a);
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(y, x, &cc);
      }
    }
    if (cursor.visible && cursor.row >= 0 && cursor.row < kRows && cursor.col >= 0 &&
        cursor.col < kCols) {
      move(cursor.row, cursor.col);
      curs_set(cursor.end - cursor.start >= 4 ? 2 : 1);
    } else {
      curs_set(0);
    }
    refresh();
  }

  KeyEvent read_key() override {
    if (detached_)
      no_input(
          "no usable terminal (TERM is unset or unknown): set TERM and run brim in a "
          "terminal of 80x25");
    for (;;) {
      wint_t ch = 0;
      errno = 0;
      int r = get_wch(&ch);
      if (r == ERR) {
        // A blocking read fails only at the end of the input (a closed
        // terminal, standard input from /dev/null) or on a signal.
        if (errno == EINTR) continue;
        no_input("standard input ended: no key can come; run brim in a terminal");
      }
      // Ctrl-C ends the program from every screen (raw mode makes it a key).
      if (r == OK && ch == 3)
        base::terminate_with_error(base::exit_status::Interrupted, "brim: interrupted (Ctrl-C)");
      // While the terminal is too small the user cannot see what a key
      // would do: keys are dropped until it is large enough again.
      if (small_ && !(r == KEY_CODE_YES && int(ch) == KEY_RESIZE)) continue;
      if (r == KEY_CODE_YES) {
        KeyEvent ev;
        if (translate(int(ch), ev)) return ev;
        continue;
      }
      // A plain character.
      if (ch == 27) {
        // Esc followed at once by F2 is Alt-F2 from terminals that prefix.
        nodelay(stdscr, TRUE);
        wint_t next = 0;
        int r2 = get_wch(&next);
        nodelay(stdscr, FALSE);
        if (r2 == KEY_CODE_YES && int(next) == KEY_F(2)) return KeyEvent{-105};
        if (r2 != ERR) unget_wch_any(r2, next);
        return KeyEvent{27};
      }
      if (ch == 127) return KeyEvent{8};
      if (ch == '\n') return KeyEvent{13};
      if (ch < 128) return KeyEvent{int(ch)};
      return KeyEvent{unicode_to_cp437(char32_t(ch))};
    }
  }

  bool key_waiting() override {
    if (!started_) return false;
    nodelay(stdscr, TRUE);
    wint_t ch = 0;
    int r = get_wch(&ch);
    nodelay(stdscr, FALSE);
    if (r == ERR) return false;
    unget_wch_any(r, ch);
    return true;
  }

  void flush_keys() override {
    if (started_) flushinp();
  }

  void sound(Sound what, int) override {
    // The terminal has one bell; every sound rings it once. The click of
    // each processed file would be noise, so it stays silent.
    if (started_ && what != Sound::Click) beep();
  }

  void pause(int ms) override {
    if (started_) napms(ms);
  }

  bool run_outside(const std::function<void()>& body, const std::string& prompt) override {
    if (!started_) {
      body();
      return false;
    }
    def_prog_mode();
    endwin();
    // The command gets a cleared white-on-black screen with the cursor at
    // the top left, not the shell screen that was there before brim.
    std::fputs("\033[0m\033[H\033[2J", stdout);
    std::fflush(stdout);
    body();
    if (!prompt.empty()) {
      std::fputs(prompt.c_str(), stdout);
      std::fflush(stdout);
      // One key straight from the console, so curses does not repaint the
      // screen over the command's output.
      if (console_key_) console_key_();
    }
    reset_prog_mode();
    clearok(curscr, TRUE);
    refresh();
    return true;
  }

  bool colour() const override { return colours_; }

 private:
  std::function<int()> console_key_;
  static int index(int sig) { return sig & 63; }

  static void unget_wch_any(int kind, wint_t ch) {
    if (kind == KEY_CODE_YES)
      ungetch(int(ch));
    else
      unget_wch(wchar_t(ch));
  }

  short attribute(uint8_t pc, attr_t& a) {
    int fg = pc & 0x0F, bg = (pc >> 4) & 0x07;
    if (pc & 0x80) a |= A_BLINK;
    if (!colours_) {
      if (bg != 0) a |= A_REVERSE;
      if (fg & 8) a |= A_BOLD;
      return 0;
    }
    short cfg, cbg = kPcToCurses[bg];
    int pairno;
    if (sixteen_) {
      cfg = short(kPcToCurses[fg & 7] + ((fg & 8) ? 8 : 0));
      pairno = bg * 16 + fg + 1;
    } else {
      cfg = kPcToCurses[fg & 7];
      if (fg & 8) a |= A_BOLD;
      pairno = bg * 8 + (fg & 7) + 1;
    }
    if (pairno >= COLOR_PAIRS) return 0;
    if (!made_[pairno]) {
      init_pair(short(pairno), cfg, cbg);
      made_[pairno] = true;
    }
    return short(pairno);
  }

  bool translate(int k, KeyEvent& ev) {
    if (k >= KEY_F(1) && k <= KEY_F(10)) {
      ev.code = -(58 + (k - KEY_F(0)));
      return true;
    }
    if (k == KEY_F(11)) {
      ev.code = -133;
      return true;
    }
    if (k == KEY_F(12)) {
      ev.code = -134;
      return true;
    }
    if (k == KEY_F(50) || k == kAltF2Code) {
      ev.code = -105;
      return true;
    }
    switch (k) {
      case KEY_UP:
        ev.code = -72;
        return true;
      case KEY_DOWN:
        ev.code = -80;
        return true;
      case KEY_LEFT:
        ev.code = -75;
        return true;
      case KEY_RIGHT:
        ev.code = -77;
        return true;
      case KEY_PPAGE:
        ev.code = -73;
        return true;
      case KEY_NPAGE:
        ev.code = -81;
        return true;
      case KEY_HOME:
        ev.code = -71;
        return true;
      case KEY_END:
      case KEY_LL:
        ev.code = -79;
        return true;
      case KEY_IC:
        ev.code = -82;
        return true;
      case KEY_DC:
        ev.code = -83;
        return true;
      case KEY_BTAB:
        ev.code = -15;
        return true;
      case KEY_BACKSPACE:
        ev.code = 8;
        return true;
      case KEY_ENTER:
        ev.code = 13;
        return true;
      case KEY_RESIZE:
        present_last();
        return false;
      case KEY_MOUSE: {
        MEVENT m;
        if (getmouse(&m) != OK) return false;
        if (!(m.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED))) return false;
        if (m.y < 0 || m.y >= kRows || m.x < 0 || m.x >= kCols) return false;
        ev.code = -2;
        ev.row = m.y;
        ev.col = m.x;
        return true;
      }
      default:
        return false;
    }
  }

  void present_last() {
    // After a resize: the notice for a small terminal, or the screen again.
    erase();
    small_ = true;  // the next present redraws everything
    clearok(curscr, TRUE);
    present(last_cells_, last_cursor_);
  }

  bool started_ = false;
  bool detached_ = false;  // no terminal could be started: nothing is drawn
  SCREEN* screen_ = nullptr;
  bool colours_ = false;
  bool sixteen_ = false;
  bool small_ = false;
  bool made_[257] = {};
  Cells last_cells_{};
  Cursor last_cursor_{};
  using Handler = void (*)(int);
  Handler old_[64] = {};
};

void restore_on_signal(int sig) {
  if (g_active) g_active->emergency_stop();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
}  // namespace

std::unique_ptr<Backend> make_terminal_backend(std::function<int()> console_key) {
  return std::make_unique<TerminalBackend>(std::move(console_key));
}
}  // namespace ui
