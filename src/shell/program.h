// The program-wide state several parts of the system share, held in one
// context object that main creates and hands around by reference. Each
// module keeps the rest of its state in a struct of its own.
#pragma once

#include <cstdint>
#include <string>

#include "dates/dates.h"

namespace dos {
class Dos;
}
namespace ui {
class Toolkit;
}

namespace shell {
struct Program {
  Program(dos::Dos& d, ui::Toolkit& s) : dos(d), screen(s) {}

  dos::Dos& dos;
  ui::Toolkit& screen;

  // Installation ID: prefixes the catalogue file names; shown in the title
  // line only when it was given explicitly (/ID:xxx).
  std::string installation_id = "BRM";
  bool id_given = false;

  // Help panel shown by F1; every screen sets it before waiting for input.
  uint16_t help_topic = 0;

  // Set to 1 by the critical-error handler on every call; the code that
  // issued the failing call tests it and clears it.
  uint16_t critical_error = 0;
  // 1 while an archive run writes files to a volume (changes the
  // critical-error box).
  uint16_t archive_run = 0;
  // Speaker tones play only while this is on (off when `sounds` is 'N').
  bool tones = true;

  // Expiration date given to every file archived in the current run
  // (packed DOS date, 0 = none); cleared each time the main menu shows.
  uint16_t run_expiration = 0;

  // Today for relative date entries, fixed at the first date parsed.
  dates::DateState dates;

  // The options record (AOPTREC) of the catalogue goes here once the
  // catalogue module provides it, together with the chosen group, the
  // mounted volume number, ARCSPACE and the index-copy run state.
};
}  // namespace shell
