// Text helpers every subsystem shares.
#pragma once

#include <string>
#include <vector>

namespace base {
// DOS upper-casing: ASCII a-z only, whatever the host's locale, so a name
// upper-cases the same in every part of the program.
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
std::string upper(std::string s);

// A number with thousands separators: 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string with_commas(long long value);

// Appends '\' to a DOS path unless it already ends with one.
void add_backslash(std::string& path);

// `text` left-aligned in `width` columns, as "%-*s" gives it: a longer
// text stays whole. For figures shown with every file, where no format
// need be parsed.
std::string left_aligned(std::string text, size_t width);

// A text for a place `width` characters wide: as it is when it fits, else
// its start and its end joined by "..." (a path keeps its drive and its
// file name: "C:\DATA\...\REPORT.TXT").
std::string middle_cut(const std::string& text, size_t width);

// A text in lines of at most `width` characters, each broken after the
// last blank that fits (or at `width` where none does); nothing is lost.
std::vector<std::string> wrapped(const std::string& text, size_t width);

// Figures laid out from column `first`: each starts at its own column or,
// when the one before runs up to it, one blank after that one; the line is
// cut nowhere ("2,831,155,200 1,887,436,800"). The text starts at `first`.
struct Placed {
  int column;
  std::string text;
};
std::string spread(int first, const std::vector<Placed>& figures);
}  // namespace base
