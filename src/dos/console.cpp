/*
 * Reads one byte from standard input, in raw mode when that is a terminal, and puts the saved
 * settings back before returning.
 */
#include "dos/console.h"

#include <termios.h>
#include <unistd.h>

namespace dos {
int console_key() {
  termios saved{}, raw_mode{};
  bool have_tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_tty) {
    raw_mode = saved;
    cfmakeraw(&raw_mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
  }
  unsigned char c = 0;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (have_tty) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  // End of input and a failed read both give -1.
  return n == 1 ? c : -1;
}
}  // namespace dos
