// The fixed code tables of the format, built at compile time from their code
// lengths, for both directions. Codes are kept as "wire patterns": the bit
// sent first is bit 0, so a pattern is written to, or matched against, the
// low bits of an LSB-first bit buffer as it is.
#pragma once

#include <array>
#include <cstdint>

namespace dcl::tables {

constexpr unsigned kMinLen = 2;
constexpr unsigned kMaxLen = 518;
constexpr unsigned kEndLen = 519;  // code 15 with all extra bits set

constexpr std::array<std::uint8_t, 16> kLenCodeBits = {2, 3, 3, 3, 4, 4, 4, 5,
                                                       5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::array<std::uint16_t, 16> kLenBase = {3,  2,  4,  5,  6,  7,  8,   9,
                                                    10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<std::uint8_t, 16> kLenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

constexpr std::array<std::uint8_t, 64> kDistCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

constexpr std::array<std::uint8_t, 256> kLitCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0-15
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 16-31
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 32-47
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 48-63
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 64-79
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 80-95
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 96-111
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 112-127
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 128-143
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 144-159
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 160-175
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 176-191
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 192-207
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 208-223
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // 224-239
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 240-255
};

// The format's canonical codes: symbols ordered by code length, then value,
// take consecutive integers from 0 (shifted left as the length grows); the
// integer's bits go out most significant first, each inverted.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> wire_patterns(const std::array<std::uint8_t, N>& bits) {
  std::array<std::uint16_t, N> out{};
  unsigned code = 0, len = 0;
  for (unsigned want = 1; want <= 16; ++want) {
    for (std::size_t sym = 0; sym < N; ++sym) {
      if (bits[sym] != want) continue;
      code <<= (want - len);
      len = want;
      unsigned pattern = 0;
      for (unsigned i = 0; i < len; ++i) pattern |= (1u - ((code >> (len - 1 - i)) & 1u)) << i;
      out[sym] = static_cast<std::uint16_t>(pattern);
      ++code;
    }
  }
  return out;
}

// Each code is complete (its Kraft sum is exactly 1), so every bit sequence
// decodes to some symbol and no two codes overlap in the decode tables.
template <std::size_t N>
constexpr bool complete(const std::array<std::uint8_t, N>& bits) {
  std::uint64_t sum = 0;
  for (auto b : bits) sum += std::uint64_t{1} << (16 - b);
  return sum == std::uint64_t{1} << 16;
}
static_assert(complete(kLenCodeBits) && complete(kDistCodeBits) && complete(kLitCodeBits));

constexpr auto kLenCode = wire_patterns(kLenCodeBits);
constexpr auto kDistCode = wire_patterns(kDistCodeBits);
constexpr auto kLitCode = wire_patterns(kLitCodeBits);

// Decoding tables, indexed by the next bits of the stream (first bit lowest).
// A zero entry means no code has those bits.
//   length:   base | extra << 10 | code bits << 14      (7 bits of index)
//   distance: high | code bits << 8                     (8 bits of index)
//   literal:  value | code bits << 8                    (13 bits of index)
constexpr unsigned kLenIndexBits = 7;
constexpr unsigned kDistIndexBits = 8;
constexpr unsigned kLitIndexBits = 13;

template <std::size_t Size, typename T = std::uint32_t, std::size_t N, typename Entry>
constexpr std::array<T, Size> decode_table(const std::array<std::uint8_t, N>& bits,
                                           const std::array<std::uint16_t, N>& code, Entry entry) {
  std::array<T, Size> t{};
  for (std::size_t sym = 0; sym < N; ++sym)
    for (std::size_t i = code[sym]; i < Size; i += std::size_t{1} << bits[sym])
      t[i] = static_cast<T>(entry(static_cast<unsigned>(sym)));
  return t;
}

constexpr auto kLenDecode =
    decode_table<1u << kLenIndexBits>(kLenCodeBits, kLenCode, [](unsigned s) {
      return std::uint32_t{kLenBase[s]} | std::uint32_t{kLenExtra[s]} << 10 |
             std::uint32_t{kLenCodeBits[s]} << 14;
    });
constexpr auto kDistDecode = decode_table<1u << kDistIndexBits>(
    kDistCodeBits, kDistCode,
    [](unsigned s) { return std::uint32_t{s} | std::uint32_t{kDistCodeBits[s]} << 8; });
constexpr auto kLitDecode = decode_table<1u << kLitIndexBits, std::uint16_t>(
    kLitCodeBits, kLitCode,
    [](unsigned s) { return std::uint32_t{s} | std::uint32_t{kLitCodeBits[s]} << 8; });

// Encoding of every copy length 2..519: code and extra bits together.
// pattern | bit count << 16.
constexpr std::array<std::uint32_t, kEndLen + 1> make_len_encode() {
  std::array<std::uint32_t, kEndLen + 1> t{};
  for (unsigned s = 0; s < 16; ++s) {
    for (unsigned e = 0; e < (1u << kLenExtra[s]); ++e) {
      unsigned len = kLenBase[s] + e;
      if (len > kEndLen) break;
      unsigned pattern = kLenCode[s] | e << kLenCodeBits[s];
      t[len] = pattern | (kLenCodeBits[s] + kLenExtra[s]) << 16;
    }
  }
  return t;
}
constexpr auto kLenEncode = make_len_encode();

}  // namespace dcl::tables
