// The compression kit: a streaming implode and explode for the PKWARE Data
// Compression Library format, and the member check value.
//
// Both operations work on one whole member per call and pull their input and
// push their output through callbacks, as often as they need, read and write
// interleaved. Nothing but the caller's work area is used for data, so memory
// use does not grow with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dcl {

// Read callback: fill up to *size bytes of buf and return how many were given;
// 0 means the input has ended. Giving fewer than asked is fine.
using ReadCallback = std::function<unsigned(std::uint8_t* buf, unsigned* size)>;
// Write callback: take the *size bytes at buf.
using WriteCallback = std::function<void(std::uint8_t* buf, unsigned* size)>;

// Literal modes (byte 0 of a stream).
constexpr unsigned kBinary = 0;  // literals as plain 8-bit values
constexpr unsigned kAscii = 1;   // literals Huffman coded

// Work area sizes. The caller owns the work area; it must stay valid for the
// call and needs no particular alignment. One area of kWorkSize bytes serves
// both operations, so the archive side's 35256-byte buffer and the help
// reader's 13000-byte buffer are both large enough.
constexpr std::size_t kImplodeWorkSize = 34880;
constexpr std::size_t kExplodeWorkSize = 12800;
constexpr std::size_t kWorkSize =
    kImplodeWorkSize > kExplodeWorkSize ? kImplodeWorkSize : kExplodeWorkSize;

// Results. explode gives a distinct value for each kind of damage.
constexpr int kOk = 0;
constexpr int kBadHeader = 1;     // literal mode or dictionary byte out of range
constexpr int kBadDistance = 2;   // a copy reaches before the first output byte
constexpr int kBadCode = 3;       // a code that stands for no symbol
constexpr int kTruncated = 4;     // the input ended before the end code
constexpr int kBadParameter = 5;  // implode: literal mode or dictionary size not supported
constexpr int kNoWorkArea = 6;    // no work area given

// Compresses everything read() gives until it returns 0 and hands the stream
// to write(), end code included. *literal_mode is kBinary or kAscii;
// *dict_size is 1024, 2048 or 4096. Returns kOk, or kBadParameter (nothing
// read or written) for any other parameter.
int implode(const ReadCallback& read, const WriteCallback& write, void* work,
            const unsigned* literal_mode, const unsigned* dict_size);

// --- Compressing one stream in pieces ---
//
// implode's choices at a position depend only on the 4 KB before it, the
// bytes after it and what is pending there (a literal, a copy found a byte
// before), so a piece of the input can be compressed on its own, primed
// with the bytes before it. Its parse may start out differently from the
// whole stream's, but once both stand at the same position in the same
// state they go on alike: the pieces are joined there, at a bit offset,
// and the joined stream is the one implode writes.

// Where the parse stands at the top of a step.
struct ParseState {
  std::uint64_t pos = 0;  // the next byte to look at, from the stream's start
  std::uint32_t pending_len = 0, pending_dist = 0;  // a copy found at pos-1 (len 0: none)
  bool pending = false;                             // the byte at pos-1 is not yet coded
  bool operator==(const ParseState&) const = default;
};
struct PieceMark {
  ParseState state;
  std::uint64_t bit = 0;  // the piece's output bits written before it
};
struct PieceJob {
  // The input from byte `data_at` of the stream on; `data_ends_stream`
  // when it runs to the stream's end. It must start at or before
  // prime_start(from.pos, dict) and, unless it ends the stream, run at
  // least kPieceMargin past stop_at.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint64_t data_at = 0;
  bool data_ends_stream = false;
  ParseState from;                       // pos 0: the stream's start, with its two header bytes
  std::uint64_t stop_at = UINT64_MAX;    // stop at the first step at or past this
  std::uint64_t head_until = 0;          // marks of the steps before this ...
  std::uint64_t tail_from = UINT64_MAX;  // ... and of those at or past this
  unsigned dict = 4096;
};
struct Piece {
  std::vector<std::uint8_t> bytes;  // the bits, first in the low bits of byte 0
  std::uint64_t bits = 0;           // bits written (at the end: up to the end code)
  std::vector<PieceMark> head, tail;
  PieceMark stopped;  // where it stopped, when it did not reach the end
  bool ended = false;
};
constexpr std::uint64_t kPieceMargin = 32 * 1024;
// The first byte a piece starting at `pos` needs.
std::uint64_t prime_start(std::uint64_t pos, unsigned dict);
// Compresses one piece in binary literal mode. kOk, or kBadParameter for a
// dictionary size other than 1024, 2048, 4096 or input that does not
// cover the piece as PieceJob says.
int implode_piece(const PieceJob& job, Piece& out, void* work);

// How a stream of `stream_size` bytes is cut: piece k covers
// [k * piece_size, (k + 1) * piece_size); its parse is followed
// kPieceOverlap bytes into the next, whose first kPieceOverlap bytes are
// marked, for the two to meet in. The piece reads bytes [data_from,
// data_to) of the stream.
constexpr std::uint64_t kPieceOverlap = 32 * 1024;
struct PiecePlan {
  ParseState from;
  std::uint64_t stop_at = UINT64_MAX, head_until = 0, tail_from = UINT64_MAX;
  std::uint64_t data_from = 0, data_to = 0;
};
// piece_size at least 4 * (kPieceOverlap + kPieceMargin).
PiecePlan plan_piece(std::uint64_t stream_size, std::uint64_t piece_size, std::uint64_t k,
                     unsigned dict);
// Piece `original` compressed again from where the piece before it stopped.
PiecePlan plan_rerun(const PiecePlan& original, const ParseState& from, std::uint64_t stream_size,
                     unsigned dict);
// The job of a plan, `data` holding its bytes [data_from, data_to).
PieceJob job_of(const PiecePlan& plan, const std::uint8_t* data, std::uint64_t stream_size,
                unsigned dict);

// Joins pieces, given in order, into the stream implode writes.
class PieceJoiner {
 public:
  // False when the piece's parse never meets the one before it: that piece
  // is then compressed again from resume_from() (plan_rerun) and given to
  // add_rerun instead.
  [[nodiscard]] bool add(Piece&& piece);
  ParseState resume_from() const { return current_.stopped.state; }
  void add_rerun(Piece&& piece);
  // The joined bytes complete so far, taken out.
  std::vector<std::uint8_t> drain();
  // After the last piece (the one that ended): the rest, the last byte
  // padded with zero bits.
  std::vector<std::uint8_t> finish();

 private:
  void put(std::uint64_t v, unsigned n);
  void take(std::uint64_t from, std::uint64_t to);

  bool started_ = false;
  Piece current_;               // the last piece given: where it ends is not yet known
  std::uint64_t from_bit_ = 0;  // ... and where its part starts
  std::vector<std::uint8_t> out_;
  std::uint64_t acc_ = 0;
  unsigned held_ = 0;        // bits in acc_, below 8 between calls
  std::uint64_t total_ = 0;  // bytes joined
};

// The stream implode writes of `size` bytes (binary literal mode),
// compressed piece by piece in this thread.
std::vector<std::uint8_t> implode_in_pieces(const std::uint8_t* data, std::size_t size,
                                            unsigned dict, std::uint64_t piece_size);

// Expands one stream up to its end code. The literal mode and dictionary size
// come from the stream. Returns kOk or one of the damage codes above; it reads
// and writes nothing outside its buffers whatever the input. When the stream
// is damaged, part of the output before the damage may already have been
// handed to write().
int explode(const ReadCallback& read, const WriteCallback& write, void* work);

// The member check value: the XOR of the data taken as consecutive
// little-endian 32-bit words, the last one completed with zero bytes. Feed it
// in pieces of any size; value() is the check value of everything fed so far.
class CheckValue {
 public:
  void update(const std::uint8_t* data, std::size_t size);
  std::uint32_t value() const { return acc_; }
  void reset() { acc_ = 0, phase_ = 0; }

 private:
  std::uint32_t acc_ = 0;
  unsigned phase_ = 0;  // bytes fed so far, modulo 4
};

std::uint32_t check_value(const std::uint8_t* data, std::size_t size);

}  // namespace dcl
