/*
 * Holds the ten tone sequences and passes sounds on to the screen; play_tone hands over just the
 * sequence number, once the flag and the range allow it.
 */
#include "shell/tones.h"

#include "shell/program.h"
#include "ui/toolkit.h"

namespace shell {
const ToneSequence* tone_sequence(int n) {
  static const ToneSequence kTable[10] = {
      {0, 3, {256}},
      {1, 3, {1600, 1600}},
      {1, 1, {700, 700, 700}},
      {1, 1, {700, 700, 700, 700}},
      {0, 4, {1900, 1100, 1900, 1100, 1900}},
      {0, 0, {20}},
      {0, 1, {256}},
      {2, 3, {300, 1600}},
      {1, 1, {25}},
      {1, 1, {256}},
  };
  // Numbers start at 1: sequence 10 is kTable[9], and 0 or 11 gives nullptr.
  return n >= 1 && n <= 10 ? &kTable[n - 1] : nullptr;
}

void play_tone(Program& p, int n) {
  if (!p.tones || !tone_sequence(n)) return;
  p.screen.sound(ui::Sound::ToneSequence, n);
}

void click(Program& p, char sounds) {
  if (sounds != 'N') p.screen.sound(ui::Sound::Click);
}

void completion_beep(Program& p, char sounds) {
  if (sounds != 'N') p.screen.sound(ui::Sound::Completion);
}
}  // namespace shell
