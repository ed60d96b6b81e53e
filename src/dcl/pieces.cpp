// Planning the pieces of a stream and joining what implode_piece made of
// them into the stream implode writes.
#include <algorithm>
#include <cstring>

#include "base/le.h"
#include "dcl/dcl.h"

namespace dcl {

// Cuts a stream into pieces, implodes them one after another and joins their bits into one stream.
// A plan fixes where a piece starts and stops and which data it sees, and job_of turns it into the
// input of implode_piece. Neighbours overlap, so PieceJoiner can pass from one to the next at a
// step where both parses have the same state. Without such a step, add returns false and the piece
// is run again from resume_from. Pieces must be added in stream order, with finish last.
PiecePlan plan_piece(std::uint64_t stream_size, std::uint64_t piece_size, std::uint64_t k,
                     unsigned dict) {
  PiecePlan p;
  const std::uint64_t start = k * piece_size;
  const std::uint64_t end = std::min(stream_size, start + piece_size);
  const bool last = end == stream_size;
  p.from.pos = start;
  p.head_until = k == 0 ? 0 : start + kPieceOverlap;
  // Stops where the next piece's head_until lies, so both mark the same stretch: with pieces of
  // 1000, piece 0 stops at 1000 + kPieceOverlap, as does the head of piece 1.
  p.stop_at = last ? UINT64_MAX : end + kPieceOverlap;
  p.tail_from = last ? UINT64_MAX : end;
  p.data_from = prime_start(start, dict);
  p.data_to = last ? stream_size : std::min(stream_size, p.stop_at + kPieceMargin);
  return p;
}

PiecePlan plan_rerun(const PiecePlan& original, const ParseState& from, std::uint64_t stream_size,
                     unsigned dict) {
  PiecePlan p = original;
  p.from = from;
  // A rerun continues the joiner's own state, so it needs no head to be matched. stop_at and
  // tail_from stay, so the next piece can still join it.
  p.head_until = 0;
  p.data_from = prime_start(from.pos, dict);
  p.data_to = original.stop_at == UINT64_MAX
                  ? stream_size
                  : std::min(stream_size, original.stop_at + kPieceMargin);
  return p;
}

PieceJob job_of(const PiecePlan& plan, const std::uint8_t* data, std::uint64_t stream_size,
                unsigned dict) {
  PieceJob job;
  job.data = data;
  job.size = static_cast<std::size_t>(plan.data_to - plan.data_from);
  job.data_at = plan.data_from;
  job.data_ends_stream = plan.data_to == stream_size;
  job.from = plan.from;
  job.stop_at = plan.stop_at;
  job.head_until = plan.head_until;
  job.tail_from = plan.tail_from;
  job.dict = dict;
  return job;
}

// Fewer than 8 bits are held between calls, so n may be up to 56 (7 + 56 = 63). v must be clear
// above its low n bits.
void PieceJoiner::put(std::uint64_t v, unsigned n) {
  acc_ |= v << held_;
  held_ += n;
  while (held_ >= 8) {
    out_.push_back(static_cast<std::uint8_t>(acc_));
    ++total_;
    acc_ >>= 8;
    held_ -= 8;
  }
}

// Bits [from, to) of the current piece.
void PieceJoiner::take(std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint8_t>& src = current_.bytes;
  src.resize(src.size() + 8, 0);  // whole words may be read at the end
  std::uint64_t at = from;
  while (to - at >= 56) {
    const std::uint64_t w = base::get_u64(src.data() + at / 8);
    // The shift drops at most 7 of 64 bits, so 56 whole ones remain: at = 13 reads from byte 1 and
    // shifts by 5.
    put((w >> (at % 8)) & ((std::uint64_t{1} << 56) - 1), 56);
    at += 56;
  }
  while (at < to) {
    const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(8, to - at));
    const unsigned two = src[at / 8] | unsigned(src[at / 8 + 1]) << 8;
    put((two >> (at % 8)) & ((1u << n) - 1), n);
    at += n;
  }
}

// Walks both mark lists like a merge, so they must ascend by position. On false neither the joiner
// nor the piece has changed, and the caller can still make a rerun.
bool PieceJoiner::add(Piece&& piece) {
  if (!started_) {
    started_ = true;
    current_ = std::move(piece);
    from_bit_ = 0;
    return true;
  }
  // The first step both parses take in the same state.
  const std::vector<PieceMark>& tail = current_.tail;
  const std::vector<PieceMark>& head = piece.head;
  std::size_t i = 0, j = 0;
  while (i < tail.size() && j < head.size()) {
    if (tail[i].state.pos < head[j].state.pos) {
      ++i;
    } else if (head[j].state.pos < tail[i].state.pos) {
      ++j;
    } else if (tail[i].state == head[j].state) {
      take(from_bit_, tail[i].bit);
      // The new piece's bits before this mark cover steps already taken from the old one, so they
      // are skipped.
      from_bit_ = head[j].bit;
      current_ = std::move(piece);
      return true;
    } else {
      ++i;
      ++j;
    }
  }
  return false;
}

void PieceJoiner::add_rerun(Piece&& piece) {
  take(from_bit_, current_.stopped.bit);
  from_bit_ = 0;
  current_ = std::move(piece);
}

// Bits short of a whole byte stay in acc_, and total_ keeps counting, so draining between pieces
// doesn't disturb the stream.
std::vector<std::uint8_t> PieceJoiner::drain() {
  std::vector<std::uint8_t> out;
  out.swap(out_);
  return out;
}

std::vector<std::uint8_t> PieceJoiner::finish() {
  take(from_bit_, current_.bits);
  if (held_ > 0) put(0, 8 - held_);
  // As implode: a stream is never shorter than 5 bytes.
  while (total_ < 5) put(0, 8);
  return drain();
}

std::vector<std::uint8_t> implode_in_pieces(const std::uint8_t* data, std::size_t size,
                                            unsigned dict, std::uint64_t piece_size) {
  std::vector<std::uint8_t> work(kWorkSize);
  PieceJoiner joiner;
  std::vector<std::uint8_t> out;
  // Rounds up, so 2500 bytes in pieces of 1000 make 3; an empty stream still needs one piece.
  // piece_size must not be 0.
  const std::uint64_t count = size == 0 ? 1 : (size + piece_size - 1) / piece_size;
  for (std::uint64_t k = 0; k < count; ++k) {
    const PiecePlan plan = plan_piece(size, piece_size, k, dict);
    Piece piece;
    (void)implode_piece(job_of(plan, data + plan.data_from, size, dict), piece, work.data());
    if (!joiner.add(std::move(piece))) {
      const PiecePlan again = plan_rerun(plan, joiner.resume_from(), size, dict);
      Piece rerun;
      (void)implode_piece(job_of(again, data + again.data_from, size, dict), rerun, work.data());
      joiner.add_rerun(std::move(rerun));
    }
    const std::vector<std::uint8_t> part = joiner.drain();
    out.insert(out.end(), part.begin(), part.end());
  }
  const std::vector<std::uint8_t> last = joiner.finish();
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

}  // namespace dcl
