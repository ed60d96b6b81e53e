/*
 * Shapes strings for fixed-width display and for DOS paths, counting one char as one column; the
 * functions share no state.
 */
#include "base/text.h"

#include <algorithm>

namespace base {
std::string upper(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

std::string with_commas(long long value) {
  // Negated as unsigned, since the lowest long long has no positive counterpart and would
  // overflow.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

void add_backslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}
std::string left_aligned(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string middle_cut(const std::string& text, size_t width) {
  if (text.size() <= width) return text;
  if (width <= 3) return text.substr(0, width);
  const size_t room = width - 3;
  size_t tail = (room + 1) / 2;
  // A path keeps its file name whole when the drive still shows beside it.
  const size_t name = text.size() - text.find_last_of('\\');
  // The count in name includes the backslash, and three characters stay for the drive:
  // C:\DATA\LONGDIR\REPORT.TXT at width 20 has room 17, so tail grows from 9 to 11, giving
  // C:\DAT...\REPORT.TXT.
  if (text.find('\\') != std::string::npos && name > tail && name + 3 <= room) tail = name;
  const size_t head = room - tail;
  return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

std::string spread(int first, const std::vector<Placed>& figures) {
  std::string line;
  for (const Placed& f : figures) {
    size_t at = size_t(std::max(0, f.column - first));
    // A column already taken moves the figure one past the line's end, and resize fills the gap
    // with a blank.
    if (!line.empty() && at <= line.size()) at = line.size() + 1;
    line.resize(at, ' ');
    line += f.text;
  }
  return line;
}
std::vector<std::string> wrapped(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (width > 0 && rest.size() > width) {
    // Searching from index width lets a line fill the width exactly; the blank found there is
    // dropped below.
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
  }
  lines.push_back(rest);
  return lines;
}
}  // namespace base
