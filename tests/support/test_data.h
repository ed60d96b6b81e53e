// Made-up file contents for tests, the same for the same salt.
//
//   brim_test::random_bytes(n, salt)   // n bytes that do not compress
//   brim_test::noise(n, salt)          // n bytes of a few letters with some
//                                      //   random bytes among them
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace brim_test {

inline std::string random_bytes(size_t n, unsigned salt) {
  std::mt19937 gen(salt);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen());
  return s;
}

inline std::string noise(size_t n, unsigned salt) {
  std::mt19937 g(salt);
  std::string s(n, '\0');
  for (char& c : s) c = char(g() % 5 ? 'a' + g() % 3 : g());
  return s;
}

}  // namespace brim_test
