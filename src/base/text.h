// Text helpers every subsystem shares.
#pragma once

#include <string>

namespace base {
// DOS upper-casing: ASCII a-z only, whatever the host's locale, so a name
// upper-cases the same in every part of the program.
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
std::string upper(std::string s);

// A number with thousands separators: 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string with_commas(long long value);

// Appends '\' to a DOS path unless it already ends with one.
void add_backslash(std::string& path);
}  // namespace base
