/*
 * Turns a DOS critical error into a one-line message and a popup whose answer goes back to the
 * failing DOS call. The two install functions register a lambda as the critical hook; when it is
 * called, the handler builds the text, sizes and draws the box, then loops on keys until an
 * allowed letter comes. Both handlers save the cursor before opening the window and restore it
 * before closing. On abort the archiver's handler ends the program itself, while the installer's
 * only stops the toolkit and returns Abort.
 */
#include "doserr/critical.h"

#include <algorithm>

#include "base/text_format.h"
#include "shell/program.h"
#include "shell/tones.h"
#include "ui/toolkit.h"

namespace doserr {
namespace {
// The position is the error code, so the order must not change: 2 is "Not ready", 10 is "Write
// fault".
constexpr const char* kNames[16] = {"Write protect",
                                    "Undefined device",
                                    "Not ready",
                                    "Invalid operation",
                                    "Data",
                                    "Invalid data length",
                                    "Seek",
                                    "Invalid media",
                                    "Sector not found",
                                    "Printer out of paper",
                                    "Write fault",
                                    "Read fault",
                                    "General failure",
                                    "Sharing violation",
                                    "File lock violation",
                                    "Disk change"};

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Draws an answer with its first letter in the highlight colour.
void answer(ui::Toolkit& tk, ui::WinId w, int row, int& col, const std::string& text,
            const ui::ColourSet& cs) {
  tk.print(w, row, col, text, cs.normal);
  // Skips the ", " that joins an answer to the one before it: in ", Retry" the letter is at index
  // 2, and only that cell is recoloured.
  size_t letter = text.find_first_not_of(", ");
  if (letter != std::string::npos) tk.set_attr(w, row, col + int(letter), 1, cs.highlight);
  // Moves the caller's column on, so the next answer starts right after this one.
  col += int(text.size());
}
}  // namespace

// The mask keeps the index inside the 16 names for any int: 0x13 gives 3, "Invalid operation".
const char* error_name(int code) { return kNames[code & 0x0F]; }

int min_answer_width(const dos::CriticalError& err) {
  int width = 7;
  if (err.allow_retry) width += 7;
  // Ignore makes 7 into 15 and 14 into 22.
  if (err.allow_ignore) width += 8;
  if (err.allow_fail) width += 6;
  return width;
}

std::string critical_message(const dos::CriticalError& err) {
  const char* what = err.writing ? "writing" : "reading";
  if (err.device) {
    // The device header holds the name blank-padded to 8 characters.
    std::string name = trim_right(err.device_name.substr(0, 8));
    return base::strprintf("%s error %s device %s", error_name(err.code), what, name.c_str());
  }
  // Drives count from 0, so 2 gives C.
  return base::strprintf("%s error %s drive %c", error_name(err.code), what,
                         char('A' + (err.drive & 0x1F)));
}

dos::CriticalAnswer critical_handler(shell::Program& p, const dos::CriticalError& err) {
  ui::Toolkit& tk = p.screen;
  p.critical_error = 1;
  // Neither help nor a DOS shell may start from inside the box.
  ui::HotKeyPause no_help(tk, ui::key::F1);
  ui::HotKeyPause no_shell(tk, ui::key::F3);
  shell::play_tone(p, 2);

  const int min_width = min_answer_width(err);
  std::string message = critical_message(err);
  bool run = p.archive_run != 0;
  int width = std::max(min_width, int(message.size())) + 8;
  // The 38-character recommendation is not measured, so this must leave room for it: the shortest
  // message, "Data error reading drive A", has 26 characters, and 26 + 8 + 8 gives 42.
  if (run) width += 8;
  width = std::min(width, ui::kCols);
  int height = run ? 6 : 4;
  // Centred as the 4-row box is, then 4 columns to the left.
  int top = (ui::kRows - 4) / 2;
  // A box nearly as wide as the screen would start left of column 0, so the edge is held there.
  int left = std::max(0, (ui::kCols - width) / 2 - 4);
  ui::Cursor cursor = tk.cursor();
  ui::Window w = ui::Window::open(tk, top, left, top + height - 1, left + width - 1, " DOS Error ",
                                  ui::cls::Popup);
  ui::ColourSet cs = tk.colours(ui::cls::Popup);
  int answer_row = 2;
  if (run) {
    tk.print(w, 1, -1, "We recommend that you Fail the request", cs.normal);
    tk.print(w, 3, -1, message, cs.normal);
    answer_row = 4;
  } else {
    tk.print(w, 1, -1, message, cs.normal);
  }
  // With Retry and Fail allowed and the 31-character "Not ready error reading drive A", min_width
  // is 20 and width 39, so col is 10 + 7 = 17. Retry then ends at column 21, ", Fail" at 27, and
  // the question mark goes to 29.
  int col = (width - min_width + 1) / 2 + 7;
  if (err.allow_retry) answer(tk, w, answer_row, col, "Retry", cs);
  if (err.allow_fail) answer(tk, w, answer_row, col, ", Fail", cs);
  tk.print(w, answer_row, col + 1, "?", cs.normal);
  tk.show_cursor(false);

  dos::CriticalAnswer result = dos::CriticalAnswer::Fail;
  for (;;) {
    int k = tk.read_key();
    // The key less 32 is compared with the capitals: only lower case counts.
    int c = k - 32;
    // 'r' is 114, less 32 is 82, which is 'R'; a typed 'R' becomes 50 and matches nothing. A
    // letter whose answer is not allowed falls through, and the loop reads the next key.
    if (c == 'R' && err.allow_retry) {
      result = dos::CriticalAnswer::Retry;
      break;
    }
    if (c == 'F' && err.allow_fail) {
      result = dos::CriticalAnswer::Fail;
      break;
    }
    if (c == 'P') {
      result = dos::CriticalAnswer::Abort;
      break;
    }
  }
  tk.set_cursor(cursor);
  w.close();
  if (result == dos::CriticalAnswer::Abort) {
    // The toolkit stops first, so the closing text is not printed while it still runs the screen.
    tk.stop();
    base::terminate_program(base::exit_status::Abort,
                            "\n\nAbort selection has terminated processing\n\r");
  }
  return result;
}

void install(shell::Program& p) {
  // The hook holds p by reference, so p must outlive it.
  p.dos.set_critical_hook([&p](const dos::CriticalError& err) { return critical_handler(p, err); });
}

dos::CriticalAnswer installer_critical_handler(ui::Toolkit& tk, const dos::CriticalError& err) {
  std::string message = critical_message(err);
  std::string line = "Abort";
  if (err.allow_retry) line += ", Retry";
  if (err.allow_ignore) line += ", Ignore";
  if (err.allow_fail) line += ", Fail";
  line += "?";
  int width = std::min(ui::kCols, std::max(min_answer_width(err), int(message.size())) + 3);
  ui::Cursor cursor = tk.cursor();
  ui::Window w = ui::Window::sized(tk, -1, -1, 4, width, " DOS Error ", ui::cls::Popup);
  ui::ColourSet cs = tk.colours(ui::cls::Popup);
  tk.print(w, 1, -1, message, cs.normal);
  // Here the real text is centred: "Abort, Retry, Fail?" has 19 characters, and in a box 34 wide
  // it starts at column 7, with the question mark at 25.
  int col = (width - int(line.size())) / 2;
  answer(tk, w, 2, col, "Abort", cs);
  if (err.allow_retry) answer(tk, w, 2, col, ", Retry", cs);
  if (err.allow_ignore) answer(tk, w, 2, col, ", Ignore", cs);
  if (err.allow_fail) answer(tk, w, 2, col, ", Fail", cs);
  tk.print(w, 2, col, "?", cs.normal);
  tk.show_cursor(false);
  // Needs no starting value: the loop is left only by branches that set it first.
  dos::CriticalAnswer result;
  for (;;) {
    int k = tk.read_key();
    if (k == 'a') {
      result = dos::CriticalAnswer::Abort;
      break;
    }
    if (k == 'r' && err.allow_retry) {
      result = dos::CriticalAnswer::Retry;
      break;
    }
    if (k == 'i' && err.allow_ignore) {
      result = dos::CriticalAnswer::Fail;
      break;
    }
    if (k == 'f' && err.allow_fail) {
      result = dos::CriticalAnswer::Fail;
      break;
    }
  }
  tk.set_cursor(cursor);
  w.close();
  if (result == dos::CriticalAnswer::Abort) tk.stop();
  return result;
}

void install_installer(dos::Dos& d, ui::Toolkit& tk) {
  d.set_critical_hook(
      [&tk](const dos::CriticalError& err) { return installer_critical_handler(tk, err); });
}

}  // namespace doserr
