// Independent checks of archive member data for tests: expansion by
// dynamite (libdynamite-dev, another implementation of the compressed
// format) and the check value computed the plain way. Tests that include
// this link dynamite.
#pragma once

#include <gtest/gtest.h>
extern "C" {
#include <libdynamite.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace brim_test {

// The check value: byte i XORed into byte i mod 4 of a little-endian word.
inline uint32_t xor_words(const std::string& data) {
  uint8_t v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < data.size(); ++i) v[i % 4] ^= uint8_t(data[i]);
  return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
}

namespace detail {
struct DynamiteStreams {
  const std::string* in = nullptr;
  size_t pos = 0;
  std::string out;
};
inline size_t dynamite_read(void* buf, size_t size, void* cookie) {
  auto* s = static_cast<DynamiteStreams*>(cookie);
  size_t n = std::min(size, s->in->size() - s->pos);
  if (n) std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}
inline size_t dynamite_write(void* buf, size_t size, void* cookie) {
  static_cast<DynamiteStreams*>(cookie)->out.append(static_cast<char*>(buf), size);
  return size;
}
}  // namespace detail

// Member data expanded by dynamite; a decoding failure fails the test.
inline std::string dynamite(const std::string& compressed) {
  detail::DynamiteStreams s;
  s.in = &compressed;
  EXPECT_EQ(dynamite_explode(detail::dynamite_read, detail::dynamite_write, &s), DYNAMITE_SUCCESS);
  return s.out;
}

}  // namespace brim_test
