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
