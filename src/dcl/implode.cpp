// implode: LZ77 over a sliding window with hash chains and one step of lazy
// matching. The format's codes are fixed, so the exact bit cost of each copy
// is known and the lazy step weighs the two choices by the bits they save.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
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
constexpr unsigned kBlock = 1024;  // new input taken in per slide of the window
constexpr unsigned kLook = 528;    // lookahead kept past the cursor: a longest match and a hash
constexpr unsigned kWinSize = kMaxDict + kBlock + kLook;
constexpr unsigned kHashBits = 13;
constexpr unsigned kPairHashBits = 11;
constexpr unsigned kNear2 = 256;  // the farthest a copy of length 2 reaches
constexpr unsigned kOutSize = 512;

// Control bytes other than tab, LF, CR and FF: text has next to none.
constexpr auto kControl = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 32; ++b) t[b] = b != 9 && b != 10 && b != 12 && b != 13;
  t[127] = 1;
  return t;
}();

struct Area {
  std::uint8_t win[kWinSize + 16];      // the match compare may look 8 bytes past the data
  std::uint16_t head[1u << kHashBits];  // newest position of each 3-byte hash
  std::uint16_t prev[kMaxDict];         // previous position with the same hash
  // For copies of length 2: the low bytes of the two newest positions of
  // each 2-byte hash, newest in the low byte. A copy of length 2 reaches at
  // most 256 bytes back, so a byte tells the distance; entries are checked
  // against the window, so an older one that wrapped only fails the check.
  std::uint16_t pairs[1u << kPairHashBits];
  // Output in 32-bit little-endian words: stores of a non-character type let
  // the compiler keep the encoder's state in registers around them.
  std::uint32_t out[kOutSize / 4 + 2];
};
static_assert(sizeof(Area) + kWorkAlign <= kImplodeWorkSize);

// Search effort by dictionary size. Deep chains pay off here: the short
// dictionary keeps chains short, and binary files need the best matches to
// stay below the sizes of the StormLib encoder.
struct Effort {
  unsigned chain;       // candidates tried per position
  unsigned text_chain;  // the same on text
  unsigned good;        // with a pending match this long, try a quarter as many
  unsigned lazy;        // with a pending match this long, do not look for a better one
  unsigned nice;        // stop at a match this long
  unsigned bias;        // bits per byte a deferral must save beyond the pending match's
};
// The look for a longer match one byte on (the lazy step) rarely finds one
// when a match of 4 or more is pending: a quarter of the chain finds nearly
// all of those; and at 1024 bytes a pending match of 8 is kept as it is.
// Most of the time on binary files went on full chains walked in vain.
constexpr Effort kEffort[3] = {
    {256, 128, 4, 8, 128, 3},   // 1024
    {512, 128, 4, 32, 128, 3},  // 2048
    {512, 128, 4, 32, 128, 3},  // 4096
};

// Window bytes are read little-endian whatever the host, so the hashes, the
// 3-byte prefix test and the byte index a mismatch gives (its lowest set
// bit) mean the same everywhere, and so does the output (one plain load on
// x86).
inline std::uint32_t load32(const std::uint8_t* p) { return base::get_u32(p); }
inline std::uint64_t load64(const std::uint8_t* p) { return base::get_u64(p); }

class Encoder {
 public:
  Encoder(Area& a, const ReadCallback& read, const WriteCallback& write, unsigned mode,
          unsigned dict)
      : a_(a),
        read_(read),
        write_(write),
        ascii_(mode == kAscii),
        dict_(dict),
        dict_bits_(dict == 1024   ? 4
                   : dict == 2048 ? 5
                                  : 6),
        effort_(kEffort[dict_bits_ - 4]) {
    std::memset(a_.win, 0, sizeof a_.win);
    std::memset(a_.head, 0, sizeof a_.head);
    std::memset(a_.prev, 0, sizeof a_.prev);
    std::memset(a_.pairs, 0, sizeof a_.pairs);
    // The two header bytes go out through the bit buffer like the rest.
    bb_ = mode | dict_bits_ << 8;
    bc_ = 16;
  }

  void run();

 private:
  // --- input window ---
  void refill() {
    while (!eof_ && fill_ < kWinSize) {
      unsigned want = kWinSize - fill_;
      unsigned got = read_(a_.win + fill_, &want);
      if (got == 0) eof_ = true;
      fill_ += std::min<std::size_t>(got, kWinSize - fill_);
    }
  }
  void slide() {
    unsigned s = pos_ - dict_;
    std::memmove(a_.win, a_.win + s, fill_ - s);
    fill_ -= s;
    pos_ -= s;
    base_ += s;
  }

  // Text takes nearly all of its best matches from the first 128
  // candidates of a chain (fewer make repetitive text larger), while
  // binary data needs the deep walk to stay small. Data just read counts as
  // text if fewer than 1 in 64 of every eighth byte is a control byte; the
  // effort holds until the next read, a block on.
  void classify(unsigned from) {
    unsigned controls = 0, seen = 0;
    for (unsigned i = from; i < fill_; i += 8, ++seen) controls += kControl[a_.win[i]];
    if (seen) chain_ = controls * 64 < seen ? effort_.text_chain : effort_.chain;
  }

  // --- match finder ---
  std::uint16_t abs16(unsigned p) const { return static_cast<std::uint16_t>(base_ + p); }
  // Hashes of the 3 and 2 bytes at a position, from its 4-byte load.
  static unsigned hash3(std::uint32_t v) {
    return ((v & 0xFFFFFFu) * 0x9E3779B1u) >> (32 - kHashBits);
  }
  static unsigned hash2(std::uint32_t v) {
    return ((v & 0xFFFFu) * 0x9E3779B1u) >> (32 - kPairHashBits);
  }
  void insert(unsigned p, std::uint32_t v) {
    if (fill_ - p < 3) return;
    insert_at(abs16(p), v, hash3(v));
  }
  void insert_at(std::uint16_t at, std::uint32_t v, unsigned h) {
    a_.prev[at & (dict_ - 1)] = a_.head[h];
    a_.head[h] = at;
    std::uint16_t& pair = a_.pairs[hash2(v)];
    pair = static_cast<std::uint16_t>(pair << 8 | (at & 0xFF));
  }
  // The positions a copy covers, p to end-1.
  void insert_run(std::size_t p, std::size_t end) {
    end = std::min(end, fill_ - 2);  // those with 3 bytes to hash
    for (; p < end; ++p) {
      std::uint32_t v = load32(a_.win + p);
      insert_at(abs16(static_cast<unsigned>(p)), v, hash3(v));
    }
  }
  unsigned match_length(unsigned q, unsigned p, unsigned max) const {
    const std::uint8_t* w = a_.win;
    unsigned n = 0;
    while (n + 8 <= max) {
      std::uint64_t x = load64(w + p + n) ^ load64(w + q + n);
      if (x) return n + (static_cast<unsigned>(__builtin_ctzll(x)) >> 3);
      n += 8;
    }
    while (n < max && w[p + n] == w[q + n]) ++n;
    return n;
  }
  // The longest match at p longer than `beat` (nearest of equal ones), or 0.
  unsigned find(unsigned p, std::uint32_t v, unsigned beat, unsigned& dist_out) const;
  // The same for copies of 3 or more, walking the chain from cand, and for
  // copies of 2 from the pair table.
  [[gnu::always_inline]] inline unsigned chain_match(unsigned p, std::uint16_t cand, unsigned beat,
                                                     unsigned max, unsigned limit,
                                                     unsigned& dist_out) const;
  [[gnu::always_inline]] inline unsigned pair_match(unsigned p, std::uint32_t v, unsigned limit,
                                                    unsigned& dist_out) const;
  bool scan_literals(bool& pending, unsigned& len, unsigned& dist);

  // Bits a copy saves over coding its bytes as binary-mode literals.
  int saving(unsigned len, unsigned dist) const {
    unsigned d = dist - 1;
    unsigned dist_bits =
        len == 2 ? kDistCodeBits[d >> 2] + 2u : kDistCodeBits[d >> dict_bits_] + dict_bits_;
    return static_cast<int>(9 * len) - static_cast<int>(1 + (kLenEncode[len] >> 16) + dist_bits);
  }

  // --- bit output ---
  static std::uint32_t little_endian(std::uint32_t w) {
    if constexpr (std::endian::native == std::endian::big)
      w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    return w;
  }
  void put(std::uint32_t v, unsigned n) {
    bb_ |= static_cast<std::uint64_t>(v) << bc_;
    bc_ += n;
    if (bc_ >= 32) {
      a_.out[on_++] = little_endian(static_cast<std::uint32_t>(bb_));
      bb_ >>= 32;
      bc_ -= 32;
      if (on_ == kOutSize / 4) flush(kOutSize);
    }
  }
  void flush(unsigned bytes) {
    if (bytes) write_(reinterpret_cast<std::uint8_t*>(a_.out), &bytes);
    on_ = 0;
    flushed_ = true;
  }
  void literal(std::uint8_t b) {
    if (ascii_)
      put(std::uint32_t{kLitCode[b]} << 1, 1u + kLitCodeBits[b]);
    else
      put(std::uint32_t{b} << 1, 9);
  }
  void copy(unsigned len, unsigned dist) {
    std::uint32_t le = kLenEncode[len];
    std::uint32_t v = 1u | (le & 0xFFFFu) << 1;
    unsigned n = 1 + (le >> 16);
    unsigned low = len == 2 ? 2 : dict_bits_;
    unsigned d = dist - 1, hi = d >> low;
    v |= std::uint32_t{kDistCode[hi]} << n;
    n += kDistCodeBits[hi];
    v |= (d & ((1u << low) - 1)) << n;
    put(v, n + low);
  }
  void finish() {
    std::uint32_t le = kLenEncode[kEndLen];
    put(1u | (le & 0xFFFFu) << 1, 1 + (le >> 16));
    // Padding bits are zero. Decoders of the StormLib family refuse a stream
    // of 4 bytes or fewer, which an empty input would give; a zero byte after
    // the end code is ignored by every decoder.
    unsigned bytes = on_ * 4 + (bc_ + 7) / 8;
    if (!flushed_) bytes = std::max(bytes, 5u);
    while (on_ * 4 < bytes) {
      a_.out[on_++] = little_endian(static_cast<std::uint32_t>(bb_));
      bb_ >>= 32;
    }
    flush(bytes);
  }

  Area& a_;
  const ReadCallback& read_;
  const WriteCallback& write_;
  bool ascii_;
  // Sizes, positions and counters are std::size_t: native width, and of
  // another type than the output words, so that storing a word does not
  // make the compiler reload them.
  std::size_t dict_, dict_bits_;
  Effort effort_;
  std::size_t chain_ = effort_.chain;  // candidates tried per position, by the kind of data
  std::size_t fill_ = 0, pos_ = 0;
  std::uint64_t base_ = 0;  // stream offset of win[0]
  bool eof_ = false;
  std::uint64_t bb_ = 0;
  std::size_t bc_ = 0, on_ = 0;
  bool flushed_ = false;
};

unsigned Encoder::find(unsigned p, std::uint32_t v, unsigned beat, unsigned& dist_out) const {
  unsigned max = std::min<std::size_t>(kMaxLen, fill_ - p);
  // Before the window has slid, p is the stream offset, so this also keeps
  // copies from reaching before the start.
  unsigned limit = std::min<std::size_t>(dict_, p);
  if (max < 2 || limit == 0 || beat >= max) return 0;
  if (max >= 3) {
    unsigned len = chain_match(p, a_.head[hash3(v)], beat, max, limit, dist_out);
    if (len) return len;
  }
  return beat < 2 ? pair_match(p, v, limit, dist_out) : 0;
}

inline unsigned Encoder::chain_match(unsigned p, std::uint16_t cand, unsigned beat, unsigned max,
                                     unsigned limit, unsigned& dist_out) const {
  const std::uint8_t* w = a_.win;
  const std::uint16_t at = abs16(p);
  unsigned best = std::max(beat, 2u), best_dist = 0;
  unsigned chain = beat >= effort_.good ? chain_ >> 2 : chain_;
  unsigned nice = std::min(effort_.nice, max);
  // A longer match has the 4 bytes that end at `best` in common with p (the
  // first 3 while the best is 2); they are tested first, as one load: on
  // text a test of the last byte alone passes too often to be predicted.
  unsigned end = best > 2 ? best - 3 : 0, mask = best > 2 ? ~0u : 0xFFFFFFu;
  std::uint32_t want = load32(w + p + end);
  unsigned last = 0;
  while (chain--) {
    unsigned dist = static_cast<std::uint16_t>(at - cand);
    // Entries are verified, not trusted: stop once distances stop growing
    // (a stale or wrapped entry) or pass the dictionary.
    if (dist <= last || dist > limit) break;
    last = dist;
    unsigned q = p - dist;
    if (((load32(w + q + end) ^ want) & mask) == 0) {
      unsigned len = match_length(q, p, max);
      if (len > best) {
        best = len;
        best_dist = dist;
        if (len >= nice) break;
        end = best - 3;
        mask = ~0u;
        want = load32(w + p + end);
      }
    }
    cand = a_.prev[cand & (dict_ - 1)];
  }
  if (!best_dist) return 0;
  dist_out = best_dist;
  return best;
}

inline unsigned Encoder::pair_match(unsigned p, std::uint32_t v, unsigned limit,
                                    unsigned& dist_out) const {
  // Both entries are tested without a branch: on data with few repeats
  // the outcome is a coin toss a predictor cannot learn.
  const std::uint8_t* w = a_.win;
  const std::uint16_t at = abs16(p);
  const unsigned near = std::min(kNear2, limit);
  const unsigned entries = a_.pairs[hash2(v)];
  const unsigned want = v & 0xFFFFu;
  auto test = [&](unsigned low) {
    unsigned dist = ((at - low - 1) & 0xFFu) + 1;
    unsigned q = p - std::min(dist, near);
    bool ok = (dist <= near) & ((load32(w + q) & 0xFFFFu) == want);
    return ok ? dist : 0u;
  };
  unsigned newer = test(entries & 0xFF), older = test(entries >> 8);
  unsigned dist = newer && (!older || newer < older) ? newer : older;
  if (!dist) return 0;
  dist_out = dist;
  return 2;
}

// Positions with no copy pending while the lookahead is full and the whole
// dictionary is behind: the common case on data with few repeats, without
// the lazy step's bookkeeping and with one hash per position. Codes the
// pending literal of each position that finds no copy; stops at the first
// that finds one, as the lazy step would take it (true, the copy pending at
// pos_-1), or where the lookahead runs short (false).
bool Encoder::scan_literals(bool& pending, unsigned& len, unsigned& dist) {
  const std::uint8_t* w = a_.win;
  unsigned p = pos_;
  if (p < dict_ || fill_ < kLook) return false;
  const unsigned stop = fill_ - kLook;
  for (; p <= stop; ++p) {
    const std::uint32_t v = load32(w + p);
    const unsigned h = hash3(v);
    const std::uint16_t cand = a_.head[h], at = abs16(p);
    unsigned found = 0;
    // An empty or stale bucket needs no chain walk.
    if (static_cast<std::uint16_t>(at - cand) - 1u < dict_)
      found = chain_match(p, cand, 0, kMaxLen, dict_, dist);
    if (!found) found = pair_match(p, v, dict_, dist);
    insert_at(at, v, h);
    if (pending) literal(w[p - 1]);
    pending = true;
    if (found) {
      len = found;
      pos_ = p + 1;
      return true;
    }
  }
  pos_ = p;
  return false;
}

void Encoder::run() {
  refill();
  classify(0);
  unsigned prev_len = 0, prev_dist = 0;
  bool pending = false;  // the byte at pos_-1 is not yet coded
  for (;;) {
    if (!eof_ && fill_ - pos_ < kLook) {
      if (fill_ == kWinSize) slide();
      unsigned from = fill_;
      refill();
      classify(from);
    }
    if (pos_ >= fill_) break;
    if (prev_len == 0 && scan_literals(pending, prev_len, prev_dist)) continue;
    if (pos_ >= fill_) break;
    unsigned p = pos_;
    unsigned len = 0, dist = 0;
    const std::uint32_t v = load32(a_.win + p);
    if (prev_len < effort_.lazy) len = find(p, v, prev_len, dist);
    insert(p, v);
    // Defer the pending copy (coding a literal instead) only when the copy
    // found here saves more bits than it does.
    bool defer = len > prev_len &&
                 (prev_len < 2 ||
                  saving(len, dist) > saving(prev_len, prev_dist) +
                                          static_cast<int>(effort_.bias * (len + 1 - prev_len)));
    if (prev_len >= 2 && !defer) {
      copy(prev_len, prev_dist);
      unsigned end = p - 1 + prev_len;
      insert_run(p + 1, end);
      pos_ = end;
      prev_len = 0;
      pending = false;
    } else {
      if (pending) literal(a_.win[p - 1]);
      pending = true;
      prev_len = len;
      prev_dist = dist;
      pos_ = p + 1;
    }
  }
  if (pending) {
    if (prev_len >= 2)
      copy(prev_len, prev_dist);
    else
      literal(a_.win[pos_ - 1]);
  }
  finish();
}

}  // namespace

int implode(const ReadCallback& read, const WriteCallback& write, void* work,
            const unsigned* literal_mode, const unsigned* dict_size) {
  if (!literal_mode || !dict_size || (*literal_mode != kBinary && *literal_mode != kAscii) ||
      (*dict_size != 1024 && *dict_size != 2048 && *dict_size != 4096))
    return kBadParameter;
  if (!work) return kNoWorkArea;
  Area* area = new (align_work(work)) Area;
  Encoder(*area, read, write, *literal_mode, *dict_size).run();
  return kOk;
}

}  // namespace dcl
