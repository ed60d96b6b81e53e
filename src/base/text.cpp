#include "base/text.h"

namespace base {
std::string upper(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

std::string with_commas(long long value) {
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
}  // namespace base
