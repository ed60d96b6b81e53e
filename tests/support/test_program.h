// brim's program joined as main() joins it, for tests and benchmarks (CMake
// target brim_test_program):
//
//   brim_test::TestProgram<> tp(dos);            // keys from a ScriptBackend
//   brim_test::TestProgram<ui::HeadlessBackend> tp(dos, brim_test::headless("ENTER\nESC"));
//   tp.keys        the back end (owned by tp.tk)
//   tp.tk          the screen toolkit, started
//   tp.program     the Program on the test's Dos
//   tp.frame       the screen frame (a RecordingFrame records its reports)
//   brim_test::TestSession ts(dos, ...);         // ... and the Session on top
//
// Catalogue services for tests without a Session: support/services.h.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "catalog/catalog.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "shell/session.h"
#include "support/reporter.h"
#include "support/script_keys.h"
#include "support/services.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace brim_test {

// A headless back end on a key script (the BRIMVALE_KEYS format).
inline std::unique_ptr<ui::HeadlessBackend> headless(const std::string& script) {
  std::string error;
  auto steps = ui::parse_key_script(script, error);
  if (!error.empty()) throw std::invalid_argument("key script: " + error);
  return std::make_unique<ui::HeadlessBackend>(std::move(steps));
}

// A Frame whose reports are recorded (as RecordingReporter's lines) instead
// of shown.
using RecordingFrame = Recording<shell::Frame>;

template <class Keys = ScriptBackend, class FrameType = shell::Frame>
class TestProgram {
 public:
  explicit TestProgram(dos::Dos& dos, std::unique_ptr<Keys> backend = std::make_unique<Keys>())
      : keys(backend.get()), tk(std::move(backend)), program(dos, tk), frame(program) {
    tk.start();
  }
  TestProgram(const TestProgram&) = delete;
  TestProgram& operator=(const TestProgram&) = delete;

  Keys* keys;
  ui::Toolkit tk;
  shell::Program program;
  FrameType frame;
};

// The program with its Session (the catalogue services of the running
// program: reports to the frame, the orderly exit ends the program).
template <class Keys = ui::HeadlessBackend, class FrameType = shell::Frame>
class TestSession : public TestProgram<Keys, FrameType> {
 public:
  explicit TestSession(dos::Dos& dos, std::unique_ptr<Keys> backend)
      : TestProgram<Keys, FrameType>(dos, std::move(backend)),
        session(this->program, this->frame) {}
  shell::Session session;
};

}  // namespace brim_test
