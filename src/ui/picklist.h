// Scrolling pick lists with a highlight bar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace ui {
struct PickList;

// What a caller's key handler did with a key.
enum class PickAction {
  NotMine,  // the list handles the key itself
  Redraw,   // handled; redraw the visible lines
  End,      // handled; end the list with this key
};

struct PickList {
  // Window corners; the list runs inside the border. With `window` set the
  // list runs in that (already open) window instead and leaves it open.
  int top = 2, left = 10, bottom = 20, right = 69;
  std::string title;
  int cls = cls::Popup;
  WinId window = 0;
  std::string footer;  // drawn centred in the bottom border

  int count = 0;                         // number of entries
  std::function<std::string(int)> line;  // text of entry i (0-based)
  // Optional attribute of entry i (current: under the highlight bar);
  // default: normal, and reverse for the current one.
  std::function<uint8_t(int index, bool current)> attr;
  // Optional: sees every key first (with the list's state, which it may
  // change: current, first, count).
  std::function<PickAction(int key, PickList& list)> on_key;
  std::vector<int> exit_keys{key::Esc};  // Enter always ends the list too

  int current = 0;  // in: entry highlighted first; out: the one highlighted at the end
  int first = 0;    // first visible entry (kept for the caller)

  // The visible rows of the list.
  int rows() const;
};

struct PickResult {
  int index;  // highlighted entry at the end, -1 when the list is empty
  int key;    // the key that ended it: Enter, an exit key or a key the handler ended with
};

// Runs the list: Up/Down move (scrolling at the edges), PgUp/PgDn by a page,
// Home/End to the first and last entry, a mouse click makes the clicked line
// current (a click on the current line chooses it, like Enter); other keys
// go to on_key, then beep.
PickResult pick(Toolkit& tk, PickList& list);

// A pick list of fixed strings (the F4 diskette list and the like).
PickResult pick_strings(Toolkit& tk, int top, int left, int bottom, int right,
                        const std::string& title, const std::vector<std::string>& entries,
                        const std::vector<int>& exit_keys = {key::Esc}, int current = 0);

// Full-screen scrolling view of the lines with a title; Esc or Enter leaves
// it. Returns the key that ended it.
int text_window(Toolkit& tk, const std::string& title, const std::vector<std::string>& lines,
                int cls = cls::Popup);
}  // namespace ui
