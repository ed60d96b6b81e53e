// The buffered stream that ARCHIVE.DAT is read and written through: one
// block buffer moved with whole DOS reads and writes, and, when writing, a
// count of the bytes that still fit on the drive, so the member writers can
// fill a diskette to its last byte and ask for the next volume before DOS
// could ever report a full disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/handle.h"

namespace base {
class Reporter;
}

namespace archive {

// The stream layer's program-wide state.
struct StreamState {
  // The writers' view of the free space left for ARCHIVE.DAT on the current
  // volume: set by popen and pseek in write mode, lowered by every pwrite by
  // the bytes asked for (bytes still in the buffer count as used).
  int32_t ARCSPACE = 0;
  // Set by the member transfer callbacks when a transfer fails; while set,
  // pread and pwrite do nothing and return 0.
  uint16_t io_abort = 0;
  // Asks the progress screen to redraw its volume gauge (drive, ARCSPACE).
  std::function<void(char drive, int32_t space)> volume_gauge;
};

// One open stream. It owns its buffer and its DOS handle: a stream that is
// dropped without pclose closes its file without writing what still waits.
struct PFILE {
  PFILE(dos::Dos& d, dos::Handle h, uint16_t size)
      : dos(&d), handle(std::move(h)), buffer(size), blksize(size) {}

  dos::Dos* dos;
  dos::Handle handle;
  std::vector<uint8_t> buffer;  // blksize bytes
  int32_t bufpos = 0;           // file position of buffer byte 0
  int32_t bufoff = 0;           // next byte in the buffer; equals filled when writing
  int32_t seekpos = -1;         // read mode: a requested position not yet acted on
  int32_t capacity = 0;         // write mode: bytes the file may occupy, from position 0
  int32_t room = 0;             // write mode: bytes that may still be written
  uint16_t blksize = 0;
  uint16_t error = 0;   // DOS code of the last failed read or write
  uint16_t filled = 0;  // read: bytes valid; write: bytes waiting
  char mode = 'r';
  char drive = 0;  // drive the file lies on
};

// Opens a stream: "wb" creates, "rb+" opens for update, "rb" reads. A mode
// holding 'w' or '+' is a write stream. blksize is cut to a multiple of 2048
// (0 to 2047 give 14336). A text mode ('t') ends the program with status 8.
// Returns null when the file, the drive's free space or the buffer cannot
// be had.
using Stream = std::unique_ptr<PFILE>;
[[nodiscard]] Stream popen(dos::Dos& dos, StreamState& state, const std::string& name,
                           const std::string& mode, unsigned blksize);
// Bytes copied (fewer than count only at end of file), 0 when nothing could
// be read, -1 on a DOS error (code in pf->error) or a count above 32767.
[[nodiscard]] int16_t pread(StreamState& state, base::Reporter& reporter, void* dest,
                            uint16_t count, PFILE* pf);
// Caller bytes taken in this call; 0 on a DOS error (code in pf->error). A
// null src flushes what waits. Never writes past the drive's room: a full
// volume shows as a short count.
[[nodiscard]] uint16_t pwrite(StreamState& state, base::Reporter& reporter, const void* src,
                              uint16_t count, PFILE* pf);
// whence 0 start, 1 current logical position, 2 end. 0 on success.
[[nodiscard]] int16_t pseek(StreamState& state, PFILE* pf, int32_t offset, int whence);
[[nodiscard]] int32_t ptell(const PFILE* pf);
// 0; -2 when the final flush failed or could not write everything (the
// stream stays open); -3 when the file could not be closed (the stream is
// freed all the same; `dos_error`, when given, receives the DOS code). A
// freed stream leaves `pf` null.
[[nodiscard]] int16_t pclose(Stream& pf, int* dos_error = nullptr);

}  // namespace archive
