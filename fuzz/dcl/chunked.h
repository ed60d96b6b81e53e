// Callbacks over a byte span that hand over input in sizes drawn from a
// salt, so one fuzz input also picks how the kit is fed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dcl/dcl.h"

namespace dcl_fuzz {

struct Source {
  const std::uint8_t* data;
  std::size_t size, pos = 0;
  std::uint32_t salt;  // 0: as much as asked

  unsigned next_chunk(unsigned asked) {
    if (salt == 0) return asked;
    salt = salt * 1103515245u + 12345u;
    unsigned pick = (salt >> 16) % 4;
    unsigned n = pick == 0   ? 1
                 : pick == 1 ? 1 + (salt >> 8) % 7
                 : pick == 2 ? 1 + (salt >> 4) % 700
                             : asked;
    return std::min(n, asked);
  }
  dcl::ReadCallback reader() {
    return [this](std::uint8_t* buf, unsigned* asked) -> unsigned {
      unsigned n = static_cast<unsigned>(std::min<std::size_t>(next_chunk(*asked), size - pos));
      if (n) std::memcpy(buf, data + pos, n);
      pos += n;
      return n;
    };
  }
};

inline dcl::WriteCallback writer(std::vector<std::uint8_t>& out) {
  return [&out](std::uint8_t* buf, unsigned* n) { out.insert(out.end(), buf, buf + *n); };
}

inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace dcl_fuzz
