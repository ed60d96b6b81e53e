// A toolkit on the headless back end with a key script, for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace uitest {
struct Rig {
  ui::HeadlessBackend* backend = nullptr;
  std::unique_ptr<ui::Toolkit> tk;

  explicit Rig(const std::string& script) {
    std::string error;
    auto steps = ui::parse_key_script(script, error);
    auto b = std::make_unique<ui::HeadlessBackend>(std::move(steps));
    backend = b.get();
    tk = std::make_unique<ui::Toolkit>(std::move(b));
    tk->start();
  }
  // The screen shown at the n-th key wait (as the BRIMVALE_SCREEN file
  // would hold it, without the "----" line).
  std::string screen(size_t n) const {
    std::string s = backend->screens().at(n);
    return s.substr(0, s.size() - 5);
  }
  // A screen row as CP437 bytes (one byte a column).
  std::string row(int r) const { return tk->row_text(r); }
};
}  // namespace uitest
