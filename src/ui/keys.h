// Key codes of the screen toolkit, as DOS programs of the PC read them:
// ASCII for plain keys, minus the scan code for extended keys, -2 for a
// mouse click (its row and column come with the key event).
#pragma once

namespace ui {
namespace key {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Esc = 27;
constexpr int Space = 32;
constexpr int Click = -2;
constexpr int ShiftTab = -15;
constexpr int F1 = -59, F2 = -60, F3 = -61, F4 = -62, F5 = -63, F6 = -64, F7 = -65, F8 = -66,
              F9 = -67, F10 = -68;
constexpr int Home = -71, Up = -72, PgUp = -73, Left = -75, Right = -77, End = -79, Down = -80,
              PgDn = -81;
constexpr int Ins = -82, Del = -83;
constexpr int AltF2 = -105;
constexpr int F11 = -133, F12 = -134;
// F1..F10 by number.
constexpr int f(int n) { return -(58 + n); }
// Ctrl-A .. Ctrl-Z are 1 .. 26.
constexpr int ctrl(char letter) { return (letter | 0x20) - 'a' + 1; }
}  // namespace key

// One key press. row/col are set for key::Click (screen coordinates).
struct KeyEvent {
  int code = 0;
  int row = -1;
  int col = -1;
};
}  // namespace ui
