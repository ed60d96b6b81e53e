// A shell session on a temporary C: drive and the headless toolkit, with
// the catalogue open in C:\BRIM\ and a key script. When the keys run out
// the program ends with status 99 (base::ProgramExit).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "shell/frame.h"
#include "shell/program.h"
#include "shell/session.h"
#include "support/temp_dos.h"
#include "support/test_program.h"
#include "ui/headless.h"
#include "ui/toolkit.h"

namespace shelltest {
struct SessionRig {
  brim_test::TempDos t;
  brim_test::TestSession<> ts;
  ui::HeadlessBackend* backend = ts.keys;
  ui::Toolkit* tk = &ts.tk;
  shell::Program* p = &ts.program;
  shell::Frame* frame = &ts.frame;
  shell::Session* s = &ts.session;

  explicit SessionRig(const std::string& keys = "") : ts(t.dos, brim_test::headless(keys)) {
    t.mount_memory('A');  // the default archive drive exists
    t.dos.set_clock([] {
      dos::DateTime d;
      d.year = 1992, d.month = 5, d.day = 7, d.hour = 10;
      return d;
    });
    p->program_path = "C:\\BRIM\\";
    if (catalog::open_catalog(p->catalog, s->svc, p->program_path) != 0)
      throw std::runtime_error("open failed");
    // The run settings start-up takes from the options record.
    p->run.delete_after = p->catalog.options.delafter;
    p->run.overlay = p->catalog.options.overlay;
  }
  catalog::AOPTREC& options() { return p->catalog.options; }
  size_t screen_count() const { return backend->screens().size(); }
  // The n-th screen shown (as the headless back end wrote it).
  const std::string& screen(size_t n) const { return backend->screens().at(n); }
  bool any_screen_has(const std::string& text) const {
    for (const std::string& s : backend->screens())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::string row(int r) const { return tk->row_text(r); }
};
}  // namespace shelltest
