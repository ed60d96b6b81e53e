// Speaker tones. The terminal has one bell, so a tone sequence rings it once;
// the headless back end records which sequence played.
#pragma once

#include <vector>

namespace shell {
struct Program;

// One tone sequence: for each frequency, sound it for duration x 50 ms,
// silence, then wait pause x 100 ms.
struct ToneSequence {
  int pause;
  int duration;
  std::vector<int> frequencies;
};
// Sequences 1..10; nullptr for any other number.
const ToneSequence* tone_sequence(int n);

// Plays sequence n while the tones flag is on; unknown numbers play nothing.
void play_tone(Program& p, int n);
// The click of each processed file and the completion beep play whenever
// `sounds` is not 'N'.
void click(Program& p, char sounds);
void completion_beep(Program& p, char sounds);
}  // namespace shell
