// explode: table-driven decoding from a 64-bit bit buffer into an output
// window that keeps the last dictionary's worth of bytes for copies.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/le.h"
#include "dcl/dcl.h"
#include "dcl/tables.h"
#include "dcl/work.h"

namespace dcl {
namespace {

using namespace tables;

constexpr unsigned kMaxDict = 4096;
constexpr unsigned kInSize = 2048;
constexpr unsigned kFlush = 4096;  // output handed over per write, at least
// Longest item: a flag, 7 bits of length code, 8 extra, 8 of distance code
// and 6 low bits; an ASCII literal is shorter.
constexpr int kItemBits = 30;

struct Area {
  std::uint8_t in[kInSize];
  // History, then up to kFlush new bytes, one copy more, and room for the
  // 16-byte steps of the copy loop to overshoot.
  std::uint8_t out[kMaxDict + kFlush + kMaxLen + 16];
};
static_assert(sizeof(Area) + kWorkAlign <= kExplodeWorkSize);

class Decoder {
 public:
  Decoder(Area& a, const ReadCallback& read, const WriteCallback& write)
      : a_(a), read_(read), write_(write) {}

  int run();

 private:
  template <bool ascii>
  int decode(unsigned dict_bits);
  bool fetch() {
    in_p_ = in_end_ = 0;
    if (eof_) return false;
    unsigned want = kInSize;
    unsigned got = read_(a_.in, &want);
    if (got == 0) {
      eof_ = true;
      return false;
    }
    in_end_ = std::min(got, kInSize);
    return true;
  }
  // Tops the bit buffer up to at least 56 bits while input lasts. Bits above
  // the count are either zero or the true next bits, never anything else.
  // The stream is a little-endian bit sequence, so the 8-byte step loads
  // little-endian on every host (one plain load on x86).
  void refill() {
    if (in_end_ - in_p_ >= 8) {
      bb_ |= base::get_u64(a_.in + in_p_) << bc_;
      in_p_ += (63 - bc_) >> 3;
      bc_ |= 56;
      return;
    }
    while (bc_ <= 56) {
      if (in_p_ == in_end_ && !fetch()) return;
      bb_ |= static_cast<std::uint64_t>(a_.in[in_p_++]) << bc_;
      bc_ += 8;
    }
  }
  void hand_over(unsigned from, unsigned to) {
    unsigned n = to - from;
    if (n) write_(a_.out + from, &n);
  }

  Area& a_;
  const ReadCallback& read_;
  const WriteCallback& write_;
  unsigned in_p_ = 0, in_end_ = 0;
  bool eof_ = false;
  std::uint64_t bb_ = 0;
  int bc_ = 0;  // real bits in bb_; goes negative when an item overran the input
};

// Copies len bytes from dist back; overlapping copies repeat the last dist
// bytes as the format says. Steps may write up to 15 bytes past the end.
inline void copy_match(std::uint8_t* d, unsigned dist, unsigned len) {
  const std::uint8_t* s = d - dist;
  if (dist >= 16) {
    for (unsigned i = 0; i < len; i += 16) std::memcpy(d + i, s + i, 16);
  } else if (dist >= 8) {
    for (unsigned i = 0; i < len; i += 8) std::memcpy(d + i, s + i, 8);
  } else if (dist == 1) {
    std::memset(d, *s, len);
  } else {
    for (unsigned i = 0; i < len; ++i) d[i] = s[i];
  }
}

int Decoder::run() {
  refill();
  if (bc_ < 16) return kTruncated;
  unsigned mode = bb_ & 0xFF, dict_bits = (bb_ >> 8) & 0xFF;
  if (mode > 1 || dict_bits < 4 || dict_bits > 6) return kBadHeader;
  bb_ >>= 16;
  bc_ -= 16;
  return mode == kAscii ? decode<true>(dict_bits) : decode<false>(dict_bits);
}

// The item loop, one copy for each literal mode, so that the mode costs no
// test per item.
template <bool ascii>
int Decoder::decode(unsigned dict_bits) {
  const unsigned dict = 64u << dict_bits;
  const unsigned dict_mask = (1u << dict_bits) - 1;
  const unsigned flush_at = dict + kFlush;
  std::uint8_t* const out = a_.out;
  unsigned op = 0, done = 0;  // write position; bytes before `done` are handed over

  // The bit buffer lives in locals: the output is bytes, and a store of a
  // byte could alias members, so members would be reloaded after each one.
  std::uint64_t bb = bb_;
  int bc = bc_;
  auto top_up = [&] {
    if (in_end_ - in_p_ >= 8) {
      bb |= base::get_u64(a_.in + in_p_) << bc;
      in_p_ += (63 - bc) >> 3;
      bc |= 56;
      return;
    }
    bb_ = bb, bc_ = bc;
    refill();
    bb = bb_, bc = bc_;
  };

  for (;;) {
    if (bc < kItemBits) top_up();
    if (op >= flush_at) {
      hand_over(done, op);
      std::memmove(out, out + op - dict, dict);
      op = done = dict;
    }
    if (!(bb & 1)) {
      if constexpr (ascii) {
        unsigned e = kLitDecode[(bb >> 1) & ((1u << kLitIndexBits) - 1)];
        if (!e) return kBadCode;
        unsigned used = 1 + (e >> 8);
        bb >>= used;
        bc -= static_cast<int>(used);
        if (bc < 0) break;
        out[op++] = static_cast<std::uint8_t>(e);
        continue;
      }
      // Binary literals: every one the buffer holds whole, without going
      // round the loop (at most six, well inside the slack of out).
      do {
        bc -= 9;
        if (bc < 0) return kTruncated;
        out[op++] = static_cast<std::uint8_t>(bb >> 1);
        bb >>= 9;
      } while (bc >= 9 && !(bb & 1));
      continue;
    }
    unsigned le = kLenDecode[(bb >> 1) & ((1u << kLenIndexBits) - 1)];
    if (!le) return kBadCode;
    unsigned code_bits = le >> 14, extra = (le >> 10) & 15;
    unsigned len = (le & 0x3FF) + ((bb >> (1 + code_bits)) & ((1u << extra) - 1));
    unsigned used = 1 + code_bits + extra;
    if (len == kEndLen) {
      if (bc < static_cast<int>(used)) break;
      hand_over(done, op);
      return kOk;
    }
    std::uint64_t rest = bb >> used;
    unsigned de = kDistDecode[rest & ((1u << kDistIndexBits) - 1)];
    if (!de) return kBadCode;
    unsigned dist_code_bits = de >> 8;
    unsigned low_bits = len == 2 ? 2 : dict_bits;
    unsigned low_mask = len == 2 ? 3 : dict_mask;
    unsigned dist = ((de & 0x3F) << low_bits) + ((rest >> dist_code_bits) & low_mask) + 1;
    used += dist_code_bits + low_bits;
    bb >>= used;
    bc -= static_cast<int>(used);
    if (bc < 0) break;
    // One bounds check per copy: history and the new bytes are all in out.
    if (dist > op) return kBadDistance;
    copy_match(out + op, dist, len);
    op += len;
  }
  return kTruncated;
}

}  // namespace

int explode(const ReadCallback& read, const WriteCallback& write, void* work) {
  if (!work) return kNoWorkArea;
  Area* area = new (align_work(work)) Area;
  return Decoder(*area, read, write).run();
}

}  // namespace dcl
