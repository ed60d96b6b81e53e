// What a back end gives the toolkit: it shows the 25x80 cell buffer and
// supplies keys. The terminal back end draws with ncursesw; the headless
// back end reads a key script and writes each screen as text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/keys.h"

namespace ui {
constexpr int kRows = 25;
constexpr int kCols = 80;

// One character cell: a CP437 byte and a PC attribute byte (background in
// bits 4-6, foreground in bits 0-3, blink in bit 7).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};
using Cells = std::array<Cell, kRows * kCols>;

struct Cursor {
  int row = 0, col = 0;
  bool visible = false;
  int start = 6, end = 7;  // scan lines of the shape (6-7 underline, 0-7 block)
};

// Sounds a back end can make. Tone sequences are numbered 1..10.
enum class Sound { Beep, ToneSequence, Click, Completion };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void start() {}
  // Restores the terminal as it was found. Called once; safe to call again.
  virtual void stop() {}
  // Shows the buffer (the terminal draws; the headless back end keeps it).
  virtual void present(const Cells& cells, const Cursor& cursor) = 0;
  // Waits for a key; the last presented screen is what the user sees.
  virtual KeyEvent read_key() = 0;
  virtual bool key_waiting() = 0;
  virtual void flush_keys() {}
  virtual void sound(Sound what, int sequence) = 0;
  virtual void pause(int milliseconds) { (void)milliseconds; }
  // Hands the terminal to `body` (a command run outside the program), then
  // shows `prompt` and waits for a key before the screen comes back. Returns
  // false when the back end has no terminal to hand over; the toolkit then
  // shows the prompt itself and reads a key the usual way.
  virtual bool run_outside(const std::function<void()>& body, const std::string& prompt) {
    body();
    (void)prompt;
    return false;
  }
  // Colour display (true) or monochrome.
  virtual bool colour() const { return true; }
};
}  // namespace ui
