// The compression kit over whole strings, for tests that compare members
// with what the kit makes of the same bytes (header only; the test links
// the kit).
//
//   brim_test::imploded(data, 4096)   // data imploded, binary literals
//   brim_test::exploded(packed)       // the bytes a stream expands to
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dcl/dcl.h"

namespace brim_test {

// The kit's read callback over `data`, from `at` on.
inline auto string_reader(const std::string& data, size_t& at) {
  return [&data, &at](uint8_t* b, unsigned* n) {
    const unsigned give = unsigned(std::min<size_t>(*n, data.size() - at));
    std::memcpy(b, data.data() + at, give);
    at += give;
    return give;
  };
}

inline std::string imploded(const std::string& data, unsigned dict) {
  std::string out;
  size_t at = 0;
  std::vector<uint8_t> work(dcl::kWorkSize);
  const unsigned literal = dcl::kBinary;
  (void)dcl::implode(
      string_reader(data, at),
      [&](uint8_t* b, unsigned* n) { out.append(reinterpret_cast<char*>(b), *n); }, work.data(),
      &literal, &dict);
  return out;
}

inline std::string exploded(const std::string& packed) {
  std::string out;
  size_t at = 0;
  std::vector<uint8_t> work(dcl::kWorkSize);
  (void)dcl::explode(
      string_reader(packed, at),
      [&](uint8_t* b, unsigned* n) { out.append(reinterpret_cast<char*>(b), *n); }, work.data());
  return out;
}

}  // namespace brim_test
