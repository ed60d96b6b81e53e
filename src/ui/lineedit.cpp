/*
 * Applies one key at a time to a string it holds by reference, so the string must outlive the
 * LineEdit. Text and cursor are first brought into range, as the caller may change either between
 * keys. A key that is not handled returns false but still ends the state in which typing replaces
 * the old text.
 */
#include "ui/lineedit.h"

#include <algorithm>
#include <cctype>

#include "ui/keys.h"

namespace ui {
bool LineEdit::handle(int k) {
  if (int(text.size()) > width) text.resize(size_t(std::max(0, width)));
  pos = std::clamp(pos, 0, int(text.size()));
  if (k >= 32 && k < 256 && k != 127) {
    char c = char(k);
    if (upper && k < 128) c = char(std::toupper(k));
    if (fresh) {
      text.clear();
      pos = 0;
    }
    fresh = false;
    // Overwriting at the end of the text becomes inserting. With no room to insert, the key is
    // swallowed: nothing changes, yet true is returned.
    if (!insert && pos < int(text.size())) {
      text[size_t(pos)] = c;
      pos = std::min(pos + 1, width);
    } else if (int(text.size()) < width) {
      text.insert(text.begin() + pos, c);
      ++pos;
    }
    if (pos > width) pos = width;
    return true;
  }
  fresh = false;
  switch (k) {
    case key::Backspace:
      if (pos > 0) {
        text.erase(size_t(pos - 1), 1);
        --pos;
      }
      return true;
    case key::Del:
      if (pos < int(text.size())) text.erase(size_t(pos), 1);
      return true;
    case key::Ins:
      insert = !insert;
      return true;
    case key::Left:
      if (pos > 0) --pos;
      return true;
    case key::Right:
      if (pos < int(text.size()) && pos < width) ++pos;
      return true;
    case key::Home:
      pos = 0;
      return true;
    case key::End:
      pos = int(text.size());
      return true;
    case 25:  // Ctrl-Y: blank the field
      text.clear();
      pos = 0;
      return true;
    default:
      return false;
  }
}
}  // namespace ui
