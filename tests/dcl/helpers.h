// Helpers for the compression kit tests: run our pair and the peers over byte
// vectors with chosen callback chunk sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus/corpus.h"
#include "dcl/dcl.h"

namespace dcl_test {

struct Result {
  int code = -1;
  Bytes out;
  std::size_t reads = 0, writes = 0;
};

// The kit's callbacks over `in` and into r.out, counting the calls; reads
// hand over at most `chunk` bytes each.
inline dcl::ReadCallback reader(const Bytes& in, std::size_t chunk, std::size_t& pos, Result& r) {
  return [&in, chunk, &pos, &r](std::uint8_t* buf, unsigned* size) {
    ++r.reads;
    auto n = static_cast<unsigned>(std::min({std::size_t{*size}, chunk, in.size() - pos}));
    if (n) std::memcpy(buf, in.data() + pos, n);
    pos += n;
    return n;
  };
}
inline dcl::WriteCallback writer(Result& r) {
  return [&r](std::uint8_t* buf, unsigned* size) {
    ++r.writes;
    r.out.insert(r.out.end(), buf, buf + *size);
  };
}

inline Result run_implode(const Bytes& in, unsigned dict, std::size_t chunk = 1 << 20,
                          unsigned mode = dcl::kBinary) {
  Result r;
  std::vector<std::uint8_t> work(dcl::kImplodeWorkSize);
  std::size_t pos = 0;
  r.code = dcl::implode(reader(in, chunk, pos, r), writer(r), work.data(), &mode, &dict);
  return r;
}

inline Result run_explode(const Bytes& in, std::size_t chunk = 1 << 20) {
  Result r;
  std::vector<std::uint8_t> work(dcl::kExplodeWorkSize);
  std::size_t pos = 0;
  r.code = dcl::explode(reader(in, chunk, pos, r), writer(r), work.data());
  return r;
}

// Packs a bit string such as "0 10000010 1 11" (spaces ignored) into bytes,
// first bit into the lowest bit of the first byte, padding with zeros.
inline Bytes pack_bits(const std::string& bits) {
  Bytes out;
  unsigned n = 0;
  for (char c : bits) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(1u << (n % 8));
    ++n;
  }
  return out;
}

inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The executable used as the binary test input.
inline std::string binary_source() {
  const char* dir = std::getenv("BRIM_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/src/dcl/tool/brim-dcl";
}

}  // namespace dcl_test
