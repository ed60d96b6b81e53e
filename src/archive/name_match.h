// File-name patterns tested against DOS 8.3 names: DOS wildcards, and three
// approximate modes chosen by the pattern's first character for a name the
// user half remembers: '~' sounds like, ';' consonants, '!' letters in
// order, '^' any of the three.
#pragma once

#include <string>
#include <string_view>

namespace archive {

// 0 when the name matches the pattern, non-zero when it does not. Names are
// upper case as DOS gives them; the pattern is read from a copy of at most
// 67 characters. No allocation.
[[nodiscard]] int name_match(std::string_view name, std::string_view pattern);

}  // namespace archive
