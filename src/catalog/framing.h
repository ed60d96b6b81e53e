// Reading one length-framed record (a 16-bit length, then that many bytes),
// the framing shared by the three index files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalog/catalog.h"

namespace catalog::detail {

struct FramedMessages {
  const char* len_error;   // "%d": reading the length failed (DOS)
  const char* body_error;  // "%d": reading the body failed (DOS)
  const char* incorrect;   // "expected %d, received %d"
  const char* damaged;     // "%d" the stored length, "%d" the largest allowed
};

// Where the bytes of a framed read come from: a DOS read of `count` bytes
// (fewer only at the end of the file), 0 or the DOS error code.
struct ByteSource {
  virtual ~ByteSource() = default;
  virtual int read(uint8_t* buf, uint32_t count, uint32_t& got) = 0;
};

// Reads one record into buf (length word at buf[0]); buf holds max_reclen + 2
// bytes. 0, or -1 when not even one byte of a length was read. Every failure,
// and a stored length above max_reclen, is an immediate stop.
int read_framed(const Services& svc, ByteSource& source, uint8_t* buf, size_t max_reclen,
                const FramedMessages& m);
// The same, straight from a handle.
int read_framed(const Services& svc, int handle, uint8_t* buf, size_t max_reclen,
                const FramedMessages& m);

// Appends `size` bytes at `end` (the file's length, where the handle stands).
// A failed or short write cuts the file back to `end` before the immediate
// stop, so the index never keeps part of a record: `error` (with %d) on a DOS
// error, `full` on a short write.
void append_whole(const Services& svc, int handle, const uint8_t* data, uint32_t size, uint32_t end,
                  const char* error, const char* full);

// Offset of the file position; an error is an immediate stop with `message`
// (which may hold a %d for the DOS error code).
uint32_t tell(const Services& svc, int handle, const char* message);

}  // namespace catalog::detail
