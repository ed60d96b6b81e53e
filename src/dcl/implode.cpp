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

  // As a piece (implode_piece): from job.from, its marks and output in `out`.
  void set_piece(const PieceJob& job, Piece& out) {
    piece_ = &job;
    piece_out_ = &out;
    if (job.from.pos != 0) {
      bb_ = 0;  // the header bytes are the first piece's
      bc_ = 0;
      flushed_ = true;
    }
  }

  // The first byte read is byte `first` of the stream.
  void start_at(std::uint64_t first) {
    base_ = first;
    // A block the window holds only part of is never searched with.
    classified_ = (first + kBlock - 1) / kBlock * kBlock;
  }

  // Compresses the whole input, or the piece set_piece gave. Inlined into
  // its callers: the compiler then keeps the encoder's state in registers.
  template <bool kPiece>
  [[gnu::always_inline]] inline void steps();

 private:
  // --- pieces ---
  std::uint64_t bits_out() const { return written_ * 8 + on_ * 32 + bc_; }
  // Fills the window from the piece's first byte, takes in the positions
  // before its start and stands at its start.
  [[gnu::noinline]] void prime() {
    const std::uint64_t start = piece_->from.pos;
    if (start == 0) return;
    pos_ = static_cast<std::size_t>(start - base_);
    insert_run(0, pos_);
  }
  // At the top of a step: records a mark; true when the piece stops here.
  [[gnu::noinline]] bool at_mark(unsigned prev_len, unsigned prev_dist, bool pending) {
    const PieceMark m{{base_ + pos_, prev_len, prev_dist, pending}, bits_out()};
    if (m.state.pos >= piece_->stop_at) {
      piece_out_->stopped = m;
      put_out_bits();
      return true;
    }
    if (m.state.pos < piece_->head_until) piece_out_->head.push_back(m);
    if (m.state.pos >= piece_->tail_from) piece_out_->tail.push_back(m);
    return false;
  }
  // Every bit written so far goes out, the last byte padded with zeros.
  void put_out_bits() {
    const std::uint64_t bits = bits_out();
    unsigned bytes = static_cast<unsigned>(on_ * 4 + (bc_ + 7) / 8);
    while (on_ * 4 < bytes) {
      a_.out[on_++] = little_endian(static_cast<std::uint32_t>(bb_));
      bb_ >>= 32;
    }
    flush(bytes);
    piece_out_->bits = bits;
  }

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
    chain_end_ = chain_end_ > s ? chain_end_ - s : 0;
    base_ += s;
  }

  // Text takes nearly all of its best matches from the first 128
  // candidates of a chain (fewer make repetitive text larger), while
  // binary data needs the deep walk to stay small. A block of 1 KB of the
  // stream counts as text if fewer than 1 in 64 of every eighth byte is a
  // control byte; a position is searched with the effort of the block
  // before its own (the first block: its own). The effort thus depends on
  // the data alone, never on where reads fell, so a stream compressed in
  // pieces makes the same choices as one compressed whole.
  void classify() {
    const std::uint64_t end = base_ + fill_;
    while (classified_ + kBlock <= end || (eof_ && classified_ < end)) {
      const std::size_t from = static_cast<std::size_t>(classified_ - base_);
      const std::size_t to = std::min<std::size_t>(from + kBlock, fill_);
      unsigned controls = 0, seen = 0;
      for (std::size_t i = from; i < to; i += 8, ++seen) controls += kControl[a_.win[i]];
      block_chain_[(classified_ / kBlock) & (kBlockRing - 1)] =
          static_cast<std::size_t>(controls * 64 < seen ? effort_.text_chain : effort_.chain);
      classified_ += kBlock;
    }
  }
  // Candidates tried at position p: the effort of the block before its own.
  std::size_t chain_at(unsigned p) const {
    std::uint64_t block = (base_ + p) / kBlock;
    block -= block != 0;
    return block_chain_[block & (kBlockRing - 1)];
  }
  // The same kept for the steps of the main loop, up to the block's end.
  void chain_for_pos() {
    if (pos_ < chain_end_) return;
    chain_ = chain_at(static_cast<unsigned>(pos_));
    chain_end_ = static_cast<std::size_t>(((base_ + pos_) / kBlock + 1) * kBlock - base_);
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
  [[gnu::always_inline]] inline unsigned find(unsigned p, std::uint32_t v, unsigned beat,
                                              unsigned& dist_out) const;
  // The same for copies of 3 or more, walking the chain from cand, and for
  // copies of 2 from the pair table.
  // `effort`: the candidates to try (chain_at).
  [[gnu::always_inline]] inline unsigned chain_match(unsigned p, std::uint16_t cand, unsigned beat,
                                                     unsigned max, unsigned limit,
                                                     std::size_t effort, unsigned& dist_out) const;
  [[gnu::always_inline]] inline unsigned pair_match(unsigned p, std::uint32_t v, unsigned limit,
                                                    unsigned& dist_out) const;
  [[gnu::always_inline]] inline bool scan_literals(bool& pending, unsigned& len, unsigned& dist);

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
  [[gnu::always_inline]] void put(std::uint32_t v, unsigned n) {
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
    written_ += bytes;
    on_ = 0;
    flushed_ = true;
  }
  [[gnu::always_inline]] void literal(std::uint8_t b) {
    if (ascii_)
      put(std::uint32_t{kLitCode[b]} << 1, 1u + kLitCodeBits[b]);
    else
      put(std::uint32_t{b} << 1, 9);
  }
  [[gnu::always_inline]] void copy(unsigned len, unsigned dist) {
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
    if (piece_out_) {
      piece_out_->ended = true;
      put_out_bits();
      return;
    }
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
  // Candidates tried per position in each block of the window, by the kind
  // of data; blocks up to classified_ are done.
  static constexpr unsigned kBlockRing = 16;
  std::size_t block_chain_[kBlockRing] = {};
  std::size_t chain_ = 0;      // chain_at(pos_) of the main loop's steps ...
  std::size_t chain_end_ = 0;  // ... before this position of the window
  std::uint64_t classified_ = 0;
  std::size_t fill_ = 0, pos_ = 0;
  std::uint64_t base_ = 0;  // stream offset of win[0]
  bool eof_ = false;
  std::uint64_t bb_ = 0;
  std::size_t bc_ = 0, on_ = 0;
  bool flushed_ = false;
  std::uint64_t written_ = 0;  // bytes handed to write_
  const PieceJob* piece_ = nullptr;
  Piece* piece_out_ = nullptr;
};

inline unsigned Encoder::find(unsigned p, std::uint32_t v, unsigned beat,
                              unsigned& dist_out) const {
  unsigned max = std::min<std::size_t>(kMaxLen, fill_ - p);
  // Before the window has slid, p is the stream offset, so this also keeps
  // copies from reaching before the start.
  unsigned limit = std::min<std::size_t>(dict_, p);
  if (max < 2 || limit == 0 || beat >= max) return 0;
  if (max >= 3) {
    unsigned len = chain_match(p, a_.head[hash3(v)], beat, max, limit, chain_, dist_out);
    if (len) return len;
  }
  return beat < 2 ? pair_match(p, v, limit, dist_out) : 0;
}

inline unsigned Encoder::chain_match(unsigned p, std::uint16_t cand, unsigned beat, unsigned max,
                                     unsigned limit, std::size_t effort, unsigned& dist_out) const {
  const std::uint8_t* w = a_.win;
  const std::uint16_t at = abs16(p);
  unsigned best = std::max(beat, 2u), best_dist = 0;
  unsigned chain = static_cast<unsigned>(beat >= effort_.good ? effort >> 2 : effort);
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
inline bool Encoder::scan_literals(bool& pending, unsigned& len, unsigned& dist) {
  const std::uint8_t* w = a_.win;
  unsigned p = pos_;
  if (p < dict_ || fill_ < kLook) return false;
  // Not into the next block: its effort may differ.
  const unsigned stop = fill_ - kLook;
  for (; p <= stop; ++p) {
    const std::uint32_t v = load32(w + p);
    const unsigned h = hash3(v);
    const std::uint16_t cand = a_.head[h], at = abs16(p);
    unsigned found = 0;
    // An empty or stale bucket needs no chain walk.
    if (static_cast<std::uint16_t>(at - cand) - 1u < dict_)
      found = chain_match(p, cand, 0, kMaxLen, dict_, chain_at(p), dist);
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

template <bool kPiece>
void Encoder::steps() {
  refill();
  classify();
  unsigned prev_len = 0, prev_dist = 0;
  bool pending = false;  // the byte at pos_-1 is not yet coded
  if constexpr (kPiece) {
    prime();
    prev_len = piece_->from.pending_len;
    prev_dist = piece_->from.pending_dist;
    pending = piece_->from.pending;
  }
  for (;;) {
    if constexpr (kPiece)
      if (at_mark(prev_len, prev_dist, pending)) return;
    if (!eof_ && fill_ - pos_ < kLook) {
      if (fill_ == kWinSize) slide();
      refill();
      classify();
    }
    if (pos_ >= fill_) break;
    if (prev_len == 0 && scan_literals(pending, prev_len, prev_dist)) continue;
    if (pos_ >= fill_) break;
    chain_for_pos();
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

std::uint64_t prime_start(std::uint64_t pos, unsigned dict) {
  if (pos == 0) return 0;
  // The dictionary before it, and the whole block before its own for the
  // effort there.
  const std::uint64_t block = pos / kBlock * kBlock;
  return std::min<std::uint64_t>(pos >= dict ? pos - dict : 0,
                                 block >= kBlock ? block - kBlock : 0);
}

int implode_piece(const PieceJob& job, Piece& out, void* work) {
  if (job.dict != 1024 && job.dict != 2048 && job.dict != 4096) return kBadParameter;
  if (!work) return kNoWorkArea;
  const std::uint64_t first = prime_start(job.from.pos, job.dict);
  if (job.data_at > first || job.data_at + job.size < job.from.pos ||
      (!job.data_ends_stream && job.data_at + job.size < job.stop_at + kPieceMargin))
    return kBadParameter;
  out = Piece{};
  std::size_t at = static_cast<std::size_t>(first - job.data_at);
  ReadCallback read = [&](std::uint8_t* buf, unsigned* size) {
    const unsigned give = static_cast<unsigned>(std::min<std::size_t>(*size, job.size - at));
    if (give) std::memcpy(buf, job.data + at, give);
    at += give;
    return give;
  };
  WriteCallback write = [&](std::uint8_t* buf, unsigned* size) {
    out.bytes.insert(out.bytes.end(), buf, buf + *size);
  };
  const unsigned mode = kBinary;
  Area* area = new (align_work(work)) Area;
  Encoder enc(*area, read, write, mode, job.dict);
  enc.set_piece(job, out);
  enc.start_at(first);
  enc.steps<true>();
  return kOk;
}

int implode(const ReadCallback& read, const WriteCallback& write, void* work,
            const unsigned* literal_mode, const unsigned* dict_size) {
  if (!literal_mode || !dict_size || (*literal_mode != kBinary && *literal_mode != kAscii) ||
      (*dict_size != 1024 && *dict_size != 2048 && *dict_size != 4096))
    return kBadParameter;
  if (!work) return kNoWorkArea;
  Area* area = new (align_work(work)) Area;
  Encoder(*area, read, write, *literal_mode, *dict_size).steps<false>();
  return kOk;
}

}  // namespace dcl
