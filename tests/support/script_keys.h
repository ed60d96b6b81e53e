// A scripted key back end for tests: keys the test pushes, each with an
// action that may run before it is delivered (a diskette swapped while the
// program waits). Every screen waited on is kept, and the tone sequences
// played. A step marked `waiting` is offered to the program's key check
// (key_waiting) instead of waiting for a place that reads a key. When the
// steps run out the program ends with status 99 (base::ProgramExit).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "ui/backend.h"
#include "ui/headless.h"

namespace brim_test {

class ScriptBackend : public ui::Backend {
 public:
  struct Step {
    int key;
    std::function<void()> before;
    bool waiting = false;
  };
  std::deque<Step> steps;
  std::vector<std::string> screens;
  std::vector<int> tones;
  ui::Cells cells{};
  int checks = 0;                           // key_waiting calls so far
  std::function<void(int check)> on_check;  // runs at every key_waiting call

  void push(int key, std::function<void()> before = nullptr) {
    steps.push_back({key, std::move(before)});
  }
  // Whether any screen waited on shows `text`.
  bool shown(const std::string& text) const {
    for (const auto& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  void present(const ui::Cells& c, const ui::Cursor&) override { cells = c; }
  ui::KeyEvent read_key() override {
    screens.push_back(ui::screen_text(cells));
    if (steps.empty()) throw base::ProgramExit{99, "key script ran out"};
    Step s = steps.front();
    steps.pop_front();
    if (s.before) s.before();
    return ui::KeyEvent{s.key};
  }
  bool key_waiting() override {
    ++checks;
    if (on_check) on_check(checks);
    return !steps.empty() && steps.front().waiting;
  }
  void sound(ui::Sound what, int sequence) override {
    if (what == ui::Sound::ToneSequence) tones.push_back(sequence);
  }
};

}  // namespace brim_test
