/*
 * Judges single path components by DOS rules: valid characters and lengths, wildcard matches and
 * device names. Matching does not check validity first; it lays both strings out as eleven
 * space-padded characters, eight for the base and three for the extension, and compares them
 * position by position.
 */
#include "dos/names_83.h"

#include <cctype>
#include <cstring>

#include "base/text.h"

namespace dos {

bool valid_name_char(unsigned char c) {
  if (std::isalnum(c) && c < 0x80) return true;
  // strchr also finds the terminating zero, so a zero byte has to be ruled out separately.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool valid_83_name(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // A dot must be followed by one to three characters. Only the first dot splits, so "A.B.C"
  // leaves "B.C" here, which fails on its own dot in the loop below.
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  for (unsigned char c : base)
    if (!valid_name_char(c)) return false;
  for (unsigned char c : ext)
    if (!valid_name_char(c)) return false;
  return true;
}

bool match_83(const std::string& pattern, const std::string& name) {
  auto expand = [](const std::string& s, char out[11]) {
    std::memset(out, ' ', 11);
    if (s == "." || s == "..") {
      std::memcpy(out, s.data(), s.size());
      return;
    }
    size_t dot = s.find('.');
    std::string parts[2] = {s.substr(0, dot),
                            dot == std::string::npos ? std::string() : s.substr(dot + 1)};
    const int width[2] = {8, 3};
    int at = 0;
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < width[k] && i < int(parts[k].size()); ++i) {
        char c = parts[k][size_t(i)];
        if (c == '*') {
          // "A*.T" becomes 'A', seven '?', 'T' and two spaces; whatever follows the star within
          // its part is ignored.
          for (int j = i; j < width[k]; ++j) out[at + j] = '?';
          break;
        }
        out[at + i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
      }
      at += width[k];
    }
  };
  char p[11], n[11];
  expand(pattern, p);
  expand(name, n);
  // A '?' in the pattern also matches padding, so "*.*", eleven of them, matches a name without an
  // extension.
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::string device_name(const std::string& component) {
  std::string up = base::upper(component);
  std::string base = up.substr(0, up.find('.'));
  static const char* const kDevices[] = {"NUL", "CON",  "PRN",  "LPT1", "LPT2", "LPT3",
                                         "AUX", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  for (const char* d : kDevices)
    if (base == d) return base;
  return {};
}

}  // namespace dos
