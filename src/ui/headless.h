// The headless back end: keys come from a script, each screen the program
// waits on is written out as text. Selected by BRIMVALE_KEYS=FILE:
//   one key a line: ENTER, ESC, TAB, SPACE, BACKSPACE, DEL, INS, F1..F12,
//   ALT-F2, UP, DOWN, LEFT, RIGHT, PGUP, PGDN, HOME, END, SHIFT-TAB,
//   CTRL-A..CTRL-Z, "CLICK r c" (a mouse click at screen row r, column c),
//   "TEXT abc" (one key per character), "KEY n" (a raw key code), a single
//   character (that key), "RUN command" (run with /bin/sh once the waiting
//   screen is written, before the next key is delivered). Blank lines and
//   lines starting with '#' are skipped.
// BRIMVALE_SCREEN=FILE receives, every time the program waits for a key, the
// 25 rows (80 characters each, UTF-8) then a line "----". When the script
// runs out the program ends with exit status 99 (base::ProgramExit).
// Optional extras for tests: BRIMVALE_ATTRS=FILE gets the same screens as
// Toolkit::dump_with_attributes() rows; BRIMVALE_TONES=FILE gets one line per
// sound ("tone N", "beep", "click", "done").
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace ui {
// One script step: a key, or a command to run before the next key.
struct ScriptStep {
  KeyEvent key;
  std::string run;  // non-empty: a RUN step
};

// Parses a key script; on a line it cannot read, `error` names it and the
// result is empty.
std::vector<ScriptStep> parse_key_script(const std::string& text, std::string& error);
// The key code of a key name ("F1", "CTRL-C"), or 0 when unknown.
int key_code(const std::string& name);

class HeadlessBackend : public Backend {
 public:
  using Sink = std::function<void(const std::string&)>;
  using Runner = std::function<int(const std::string&)>;
  // `screen` receives each screen ("25 rows\n----\n"); `runner` runs RUN
  // steps (default: std::system, that is /bin/sh -c).
  explicit HeadlessBackend(std::vector<ScriptStep> script, Sink screen = nullptr,
                           Runner runner = nullptr);
  // Largest key script read; a larger one is refused.
  static constexpr size_t kMaxKeyScriptBytes = size_t(16) * 1024 * 1024;
  // From the environment variables above; nullptr when BRIMVALE_KEYS is
  // unset. A script or output file that cannot be used (or one larger than
  // kMaxKeyScriptBytes) sets `error`.
  static std::unique_ptr<HeadlessBackend> from_environment(std::string& error);

  void present(const Cells& cells, const Cursor& cursor) override;
  KeyEvent read_key() override;
  bool key_waiting() override { return false; }  // keys are only read where the program waits
  void sound(Sound what, int sequence) override;

  // Tests: every screen written so far, and the sounds made.
  const std::vector<std::string>& screens() const { return screens_; }
  const std::vector<std::string>& sounds() const { return sounds_; }
  std::vector<int> tone_sequences() const;
  bool keep_screens = true;
  Sink attrs_sink;  // optional: screens with attributes
  Sink sound_sink;  // optional: one line per sound

 private:
  std::deque<ScriptStep> script_;
  Sink screen_;
  Runner runner_;
  Cells cells_{};
  std::vector<std::string> screens_;
  std::vector<std::string> sounds_;
};

// The 25 rows of a cell buffer as UTF-8 text lines.
std::string screen_text(const Cells& cells);
std::string screen_attrs(const Cells& cells);
}  // namespace ui
