// DOS 8.3 names: which names are valid, wildcard matching, device names.
#pragma once

#include <string>

namespace dos {

// A character DOS allows in an 8.3 name (wildcards aside).
bool valid_name_char(unsigned char c);
// True when `name` is a valid DOS 8.3 file name (no wildcards).
bool valid_83_name(const std::string& name);
// DOS 8.3 wildcard match of an upper-case name against a pattern ("*.*",
// "A?C.T*"); '*' fills the rest of its part with '?', '?' matches any
// character or the end of the part.
bool match_83(const std::string& pattern, const std::string& name);
// The DOS device named by the last component of a path ("NUL", "PRN",
// "LPT1", "LPT2", "CON"), extension ignored; "" when it names none.
std::string device_name(const std::string& component);

}  // namespace dos
