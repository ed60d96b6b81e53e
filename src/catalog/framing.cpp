/*
 * Reads and writes index records that begin with a two-byte length, which does not count itself.
 * Reading takes the length, checks it against the caller's limit, then takes the body; plain
 * handles and read-ahead blocks share this path through ByteSource. Only an end of file before a
 * length is returned to the caller, while the other failures end in an immediate stop.
 */
#include "catalog/framing.h"

#include "base/text_format.h"

namespace catalog::detail {

namespace {
struct HandleSource : ByteSource {
  HandleSource(dos::Dos& d, int h) : dos(d), handle(h) {}
  int read(uint8_t* buf, uint32_t count, uint32_t& got) override {
    return dos.read(handle, buf, count, got);
  }
  dos::Dos& dos;
  int handle;
};
}  // namespace

base::Result read_framed(const Services& svc, int handle, uint8_t* buf, size_t max_reclen,
                         const FramedMessages& m) {
  HandleSource source(svc.dos, handle);
  return read_framed(svc, source, buf, max_reclen, m);
}

// `buf` needs room for max_reclen + 2 bytes: a reclen of 100 fills 102, the length staying in
// front.
base::Result read_framed(const Services& svc, ByteSource& source, uint8_t* buf, size_t max_reclen,
                         const FramedMessages& m) {
  uint32_t got = 0;
  int err = source.read(buf, 2, got);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(m.len_error, err), err);
  // Nothing read means the file ended between two records; a single byte is a torn length.
  if (got == 0) return base::kStopped;
  if (got == 1) immediate_stop(svc, base::strprintf(m.incorrect, 2, 1));
  uint16_t reclen = get_u16(buf);
  // The stored length must fit the record buffer; a longer one means the
  // file is damaged, and reading on would overrun the buffer.
  if (reclen > max_reclen)
    immediate_stop(svc, base::strprintf(m.damaged, int(reclen), int(max_reclen)));
  err = source.read(buf + 2, reclen, got);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(m.body_error, err), err);
  if (got < reclen) immediate_stop(svc, base::strprintf(m.incorrect, int(reclen), int(got)));
  return base::kDone;
}

void write_whole(const Services& svc, int handle, const uint8_t* data, uint32_t size,
                 const char* error, const char* full) {
  uint32_t written = 0;
  const int err = svc.dos.write(handle, data, size, written);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(error, err), err);
  // DOS reports a full disk as a short count without an error code.
  if (written < size) immediate_stop(svc, full);
}

// `end` must be the file size before the write, with the handle already there. If 40 of 102 bytes
// go out at 500, the file is cut from 540 back to 500, leaving no partial record.
void append_whole(const Services& svc, int handle, const uint8_t* data, uint32_t size, uint32_t end,
                  const char* error, const char* full) {
  uint32_t written = 0;
  int err = svc.dos.write(handle, data, size, written);
  if (err == 0 && written == size) return;
  uint32_t pos = 0;
  // Cut back what part of the record went out; the stop below follows either way.
  if (svc.dos.seek(handle, int32_t(end), dos::Whence::Start, pos) == 0)
    (void)svc.dos.truncate(handle);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(error, err), err);
  immediate_stop(svc, full);
}

// Gives the handle's own position, so a caller that reads ahead must subtract its unread bytes.
uint32_t tell(const Services& svc, int handle, const char* message) {
  uint32_t pos = 0;
  int err = svc.dos.seek(handle, 0, dos::Whence::Current, pos);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(message, err), err);
  return pos;
}

void seek_to(const Services& svc, int handle, uint32_t offset, const char* message) {
  uint32_t pos = 0;
  const int err = svc.dos.seek(handle, int32_t(offset), dos::Whence::Start, pos);
  if (err != 0) immediate_stop_dos(svc, base::strprintf(message, err), err);
}

}  // namespace catalog::detail
