// One help panel's header line and text lines: what the header says, where
// the window goes, the keys text, and the colour markers of a text line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.h"

namespace help {
constexpr int kKeyTargets = 10;  // keys 1-9; the tenth value belongs to no key
constexpr int kNotGiven = -2;    // a key target the header does not give

// Line 1 of a panel: "#" then numbers, each of the first seven followed by
// a word that only labels it. Fields not read keep these defaults.
struct Header {
  int panel = -1;  // shown in the title; 0 marks the index
  int top = -1;    // window edges; negative: row 0, column 0, the last
  int left = -1;   // row, column 79
  int bottom = -1;
  int right = -1;
  int enter = -1;  // -1 leaves help
  int pgup = -1;   // negative: PgUp does nothing
  std::array<int, kKeyTargets> keys{kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
                                    kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven};
  int fields_read = 0;  // how many numbers the header gave
  bool gives_top() const { return fields_read >= 2; }
};

// Reads a header line (which begins with "#") as the pattern "%d %s" seven
// times then "%d" ten times does, stopping at the first item that does not
// fit.
Header parse_header(std::string_view line);

// The window's place on the screen, negative edges replaced.
ui::Rect window_place(const Header& h);

// The keys text after " Keys: ": arrows when the window can move, "Home "
// off the index, "PgUp ", "1-n ", then Enter, Esc and the peek key.
std::string keys_text(const Header& h);

// The key that shows the screen beneath the help window until the next key
// (a terminal reports no key for Alt held alone), and its name.
constexpr int kPeekKey = ui::key::Space;
constexpr const char* kPeekName = "<Space>";

// The number of keys 1-9 that lead somewhere (a target of 0 or more).
int linked_keys(const Header& h);

// Colour markers: "%" reverse, "^" highlight, "+" normal for what follows;
// the marker shows as a blank, or as nothing when "<" follows it.
enum class Tone { Normal, Reverse, Highlight };
struct Glyph {
  uint8_t ch;
  Tone tone;
};
// The characters a text line shows, starting in `tone`, which is left at
// the tone the line ends in (a switch carries over into the next lines).
std::vector<Glyph> render_line(std::string_view line, Tone& tone);
// The number of columns a text line takes on the screen.
int shown_width(std::string_view line);

// A line beginning with "." is a comment: not shown, takes no row.
inline bool is_comment(std::string_view line) { return !line.empty() && line[0] == '.'; }
}  // namespace help
