// Random key scripts against a menu, a form and a pick list: whatever the
// keys, the toolkit must neither crash nor leave the screen's bounds; the
// run ends when the keys run out (status 99).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/headless.h"
#include "ui/menu.h"
#include "ui/picklist.h"
#include "ui/toolkit.h"

namespace {
// A script byte picks its entry by position (byte modulo the table's length), so inserting,
// removing or reordering entries changes which keys a saved input presses.
const int kKeys[] = {ui::key::Enter,
                     ui::key::Esc,
                     ui::key::Tab,
                     ui::key::Space,
                     ui::key::Backspace,
                     ui::key::Up,
                     ui::key::Down,
                     ui::key::Left,
                     ui::key::Right,
                     ui::key::PgUp,
                     ui::key::PgDn,
                     ui::key::Home,
                     ui::key::End,
                     ui::key::Del,
                     ui::key::Ins,
                     ui::key::F1,
                     ui::key::F10,
                     ui::key::AltF2,
                     ui::key::ShiftTab,
                     'a',
                     'Y',
                     'n',
                     'r',
                     'S',
                     'c',
                     '0',
                     'x',
                     25};

// Turns input bytes into key steps: below 200 a key from the table, 200 to 229 a mouse click that
// also takes the next two bytes as row and column, the rest a printable character. A click byte
// with fewer than two bytes after it becomes a character instead, so a final 200 gives 32 + 200 %
// 95 = 42, an asterisk.
std::vector<ui::ScriptStep> script_of(const uint8_t* data, size_t size) {
  std::vector<ui::ScriptStep> steps;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    ui::ScriptStep s;
    if (b < 200) {
      s.key.code = kKeys[b % (sizeof kKeys / sizeof kKeys[0])];
    } else if (b < 230 && i + 2 < size) {
      // The modulo keeps every click on the screen, whatever the two bytes hold.
      s.key = ui::KeyEvent{ui::key::Click, data[i + 1] % ui::kRows, data[i + 2] % ui::kCols};
      i += 2;
    } else {
      s.key.code = 32 + (b % 95);  // printable characters
    }
    steps.push_back(s);
  }
  return steps;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int mode = data[0] % 3;
  // The cap counts the mode byte, so at most 119 bytes become script.
  size = std::min<size_t>(size, 120);  // longer scripts only repeat the same paths
  auto backend = std::make_unique<ui::HeadlessBackend>(script_of(data + 1, size - 1));
  backend->keep_screens = false;
  ui::Toolkit tk(std::move(backend));
  tk.start();
  // F1 is in the key table, so a script can ask for this box while another widget is waiting for a
  // key.
  tk.set_hot_key(ui::key::F1, [&] { ui::message_box(tk, -1, -1, {"help not available"}); });
  try {
    // All rounds draw on one script; the bound ends the run even if some rounds use up no keys.
    for (int round = 0; round < 1000; ++round) {
      if (mode == 0) {
        ui::Menu m(
            5, 5, "Main Menu",
            {{"Archive files to diskette..."}, {"Restore files"}, {"List"}, {"Set up"}, {"Exit"}});
        // Starts outside the accepted 1 to 5, so the check below fails unless the menu sets it.
        int last = 0;
        // Runs from 0 to 6 over five entries, so out-of-range starting positions are tried too.
        m.first = round % 7;
        int id = ui::menu(tk, m, &last);
        if (id < 0 || id > 5 || last < 1 || last > 5) __builtin_trap();
      } else if (mode == 1) {
        ui::Form f;
        f.row = -1;
        f.col = -1;
        f.title = "Form";
        f.hint = "Press F10";
        ui::Field a;
        a.row = 1, a.col = 20, a.width = 12, a.flags = ui::kUpper, a.label = "Path",
        a.text = "C:\\";
        ui::Field b;
        b.row = 2, b.col = 20, b.type = ui::Field::Type::Choice, b.label = "Level",
        b.choices = {"None", "Minimum", "Standard"};
        ui::Field c;
        c.row = 3, c.col = 20, c.type = ui::Field::Type::YesNo, c.label = "Tree?";
        f.fields = {a, b, c};
        f.check = [](int i, std::vector<ui::Field>& fl) {
          return i == 0 && fl[0].text.empty() ? 2 : 0;
        };
        ui::form(tk, f);
        // The limits mirror the setup above: 12 is the Path field's width, and 0 to 2 index the
        // three Level choices.
        if (f.fields[0].text.size() > 12 || f.fields[1].index < 0 || f.fields[1].index > 2)
          __builtin_trap();
        std::string t = "abc";
        ui::text_prompt(tk, -1, -1, "Enter", t, 5);
        if (t.size() > 5) __builtin_trap();
      } else {
        ui::PickList l;
        // Round 0 gives an empty list, and later rounds up to 39 entries.
        l.count = round % 40;
        l.line = [](int i) { return "entry " + std::to_string(i); };
        l.exit_keys = {ui::key::Esc, ui::key::F10};
        ui::PickResult r = ui::pick(tk, l);
        // An empty list must give -1; any other must give a valid index, even when left by Esc or
        // F10.
        if (l.count == 0 ? r.index != -1 : (r.index < 0 || r.index >= l.count)) __builtin_trap();
        ui::choice_box(tk, -1, -1, {"Question?"}, {"Yes", "No", "Maybe"});
      }
    }
  } catch (const base::ProgramExit& e) {
    if (e.status != 99) __builtin_trap();
  }
  return 0;
}
