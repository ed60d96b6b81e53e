/*
 * Turns a panel's raw lines into what the screen code needs: a parsed header, the window's place,
 * the keys text and coloured glyphs. The functions keep no state between calls; the tone that runs
 * on from line to line belongs to the caller, who passes it by reference.
 */
#include "help/panel.h"

#include <cctype>
#include <climits>

namespace help {
namespace {
// The conversions of the header pattern, as sscanf reads them.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}
  // On failure out is untouched, which is how a Header field keeps its default.
  bool number(int& out) {
    skip_blanks();
    size_t i = pos_;
    bool negative = false;
    if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) negative = s_[i++] == '-';
    if (i >= s_.size() || !std::isdigit(uint8_t(s_[i]))) return false;
    long long v = 0;
    // Digits go on being consumed once v has passed INT_MAX, but no longer added, so v cannot
    // overflow: 99999999999 stops at 9999999999 and is then cut to INT_MAX.
    for (; i < s_.size() && std::isdigit(uint8_t(s_[i])); ++i)
      if (v <= INT_MAX) v = v * 10 + (s_[i] - '0');
    if (negative) v = -v;
    out = int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    pos_ = i;
    return true;
  }
  bool word() {
    skip_blanks();
    if (pos_ >= s_.size()) return false;
    while (pos_ < s_.size() && !std::isspace(uint8_t(s_[pos_]))) ++pos_;
    return true;
  }

 private:
  void skip_blanks() {
    while (pos_ < s_.size() && std::isspace(uint8_t(s_[pos_]))) ++pos_;
  }
  std::string_view s_;
  size_t pos_ = 0;
};

bool is_marker(char c) { return c == '%' || c == '^' || c == '+'; }
Tone tone_of(char marker) {
  return marker == '%' ? Tone::Reverse : marker == '^' ? Tone::Highlight : Tone::Normal;
}
}  // namespace

Header parse_header(std::string_view line) {
  Header h;
  if (!line.empty() && line[0] == '#') line.remove_prefix(1);
  Scanner scan(line);
  // The order is that of the numbers in the line. "#5 panel 3 top" sets panel to 5 and top to 3,
  // leaves the rest at their defaults and gives fields_read 2.
  int* labelled[] = {&h.panel, &h.top, &h.left, &h.bottom, &h.right, &h.enter, &h.pgup};
  for (int* field : labelled) {
    if (!scan.number(*field)) return h;
    // Counted before the label is sought, so a number that ends the line still counts.
    ++h.fields_read;
    if (!scan.word()) return h;
  }
  for (int& key : h.keys) {
    if (!scan.number(key)) return h;
    ++h.fields_read;
  }
  return h;
}

ui::Rect window_place(const Header& h) {
  ui::Rect r;
  r.top = h.top < 0 ? 0 : h.top;
  r.left = h.left < 0 ? 0 : h.left;
  r.bottom = h.bottom < 0 ? ui::kRows - 1 : h.bottom;
  r.right = h.right < 0 ? ui::kCols - 1 : h.right;
  return r;
}

// A target of -1 is not counted, though that key works and leaves help.
int linked_keys(const Header& h) {
  int n = 0;
  for (int k = 0; k < 9; ++k)
    if (h.keys[size_t(k)] >= 0) ++n;
  return n;
}

std::string keys_text(const Header& h) {
  const ui::Rect r = window_place(h);
  std::string keys = " ";
  // Arrows appear only for a direction with room: a window across all columns cannot go left or
  // right.
  if (r.left > 0 || r.right < ui::kCols - 1) keys += "\x1a\x1b ";
  if (r.top > 0 || r.bottom < ui::kRows - 1) keys += "\x18\x19 ";
  if (h.panel != 0) keys += "Home ";
  if (h.pgup != -1) keys += "PgUp ";
  if (int n = linked_keys(h); n > 0) keys += "1-" + std::to_string(n) + " ";
  keys += "<Enter> <Esc> ";
  keys += kPeekName;
  keys += " ";
  return keys;
}

std::vector<Glyph> render_line(std::string_view line, Tone& tone) {
  std::vector<Glyph> out;
  size_t i = 0;
  // "^<Keys%on" gives 7 glyphs: "Keys" highlighted, then a blank and "on" in reverse. If the first
  // character is no marker it is dropped all the same and the tone stays.
  if (line.size() >= 2 && line[1] == '<') {  // shown from the third character
    if (is_marker(line[0])) tone = tone_of(line[0]);
    i = 2;
  }
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (!is_marker(c)) {
      out.push_back({uint8_t(c), tone});
      continue;
    }
    // Set before the blank is added, so the blank already has the new colour.
    tone = tone_of(c);
    if (i + 1 < line.size() && line[i + 1] == '<')
      ++i;  // neither the marker nor the "<" shows
    else
      out.push_back({' ', tone});
  }
  return out;
}

int shown_width(std::string_view line) {
  Tone tone = Tone::Normal;
  return int(render_line(line, tone).size());
}
}  // namespace help
