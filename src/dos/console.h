// Direct console input (DOS function 07h): one key from the terminal,
// without echo and without any screen library in between.
#pragma once

namespace dos {
// Waits for one key on standard input in raw mode and returns its first
// byte (-1 when there is no input); the rest of a multi-byte key sequence
// is dropped, so an arrow key counts as one key.
int console_key();
}  // namespace dos
