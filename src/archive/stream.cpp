/*
 * Buffers one block between callers and a DOS handle, for reading or for writing but not both at
 * once. In write mode popen works out how many bytes the file may occupy, pwrite gathers bytes
 * until the block is full, and flush sends them out without going past room. In read mode pread
 * refills the block when it is used up and carries out the move that pseek merely noted. bufpos
 * plus bufoff is the logical position, so code that moves the DOS file pointer must bring bufpos
 * back in step.
 */
#include "archive/stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "base/report.h"
#include "dos/dos.h"

namespace archive {
namespace {

constexpr uint16_t kDefaultBlock = 14336;

// Drops the contents without writing them and leaves bufpos alone: a caller with waiting bytes
// must flush first and set bufpos itself.
bool empty_buffer(PFILE* pf) {
  pf->filled = 0;
  pf->bufoff = 0;
  return true;
}

// Writes out what waits in the buffer, at most room bytes. True when no DOS
// error occurred (bytes may still wait when room ran out).
bool flush(PFILE* pf) {
  // With 14336 bytes waiting and a room of 5000, 5000 go out, the other 9336 move to the front of
  // the buffer and room becomes 0. A negative room counts as 0.
  uint16_t want = uint16_t(std::min<int32_t>(pf->filled, std::max<int32_t>(pf->room, 0)));
  uint32_t written = 0;
  // A DOS write of 0 bytes would truncate the file: never ask for one.
  if (want > 0) {
    int err = pf->dos->write(pf->handle.get(), pf->buffer.data(), want, written);
    if (err != 0) {
      pf->error = uint16_t(err);
      return false;
    }
  }
  pf->room -= int32_t(written);
  pf->bufpos += int32_t(written);
  if (written < pf->filled) {
    std::memmove(pf->buffer.data(), pf->buffer.data() + written, pf->filled - written);
    pf->filled = uint16_t(pf->filled - written);
  } else {
    pf->filled = 0;
  }
  pf->bufoff = pf->filled;
  return true;
}

}  // namespace

Stream popen(dos::Dos& dos, StreamState& state, const std::string& name, const std::string& mode,
             unsigned blksize) {
  if (mode.find('t') != std::string::npos)
    base::terminate_program(base::exit_status::Failure, "popen err - rb or wb\n");
  // The cap keeps the size within the 16-bit blksize and filled: a request of 70000 gives 31 *
  // 2048 = 63488, one of 5000 gives 4096.
  unsigned size = std::min(blksize, 65535u) / 2048 * 2048;
  if (size == 0) size = kDefaultBlock;
  bool writing = mode.find('w') != std::string::npos || mode.find('+') != std::string::npos;
  char drive = name.size() >= 2 && name[1] == ':' ? char(std::toupper(uint8_t(name[0])))
                                                  : dos.current_drive();

  int64_t free_bytes = 0, cluster = 0, existing = 0;
  if (writing) {
    // Both figures are taken before create can empty an existing file: the free space still leaves
    // out the clusters that file holds, and they are added back below.
    dos::DiskFree df;
    if (dos.free_space(drive, df) != 0) return nullptr;
    cluster = df.cluster_bytes();
    free_bytes = int64_t(cluster) * df.free_clusters;
    dos::FindData found;
    if (dos.find_first(name, dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem,
                       found) == 0)
      existing = found.size;
  }

  dos::Handle handle(dos);
  int err;
  if (mode.find('w') != std::string::npos) {
    err = handle.create(name, 0);
  } else if (writing || mode.find('a') != std::string::npos) {
    err = handle.open(name, dos::OpenMode::ReadWrite);
    if (err == dos::kFileNotFound && mode.find('a') != std::string::npos)
      err = handle.create(name, 0);
  } else {
    err = handle.open(name, dos::OpenMode::Read);
  }
  if (err != 0) return nullptr;

  Stream pf;
  try {
    pf = std::make_unique<PFILE>(dos, std::move(handle), uint16_t(size));
  } catch (const std::bad_alloc&) {
    return nullptr;  // the handle closes itself
  }
  pf->drive = drive;
  if (writing) {
    pf->mode = 'w';
    int64_t capacity = free_bytes;
    // The existing file's space is reusable in whole clusters: 5000 bytes at 2048 per cluster add
    // 6144. The sum is then capped to fit the 32-bit fields.
    if (existing > 0 && cluster > 0) capacity += (existing + cluster - 1) / cluster * cluster;
    pf->capacity = int32_t(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max()));
    pf->room = pf->capacity;
    state.ARCSPACE = pf->capacity;
  } else {
    pf->mode = 'r';
  }
  return pf;
}

int16_t pread(StreamState& state, base::Reporter& reporter, void* dest, uint16_t count, PFILE* pf) {
  if (state.io_abort) return 0;
  if (pf == nullptr) {
    reporter.report("err pf == NULL (pread)");
    return 0;
  }
  pf->error = 0;
  // The result is an int16_t with -1 for failure, so a larger count could not be returned.
  if (count > 32767) {
    reporter.report("Err > 32K");
    return -1;
  }
  // Settles a pending seek. A target among the valid bytes just moves bufoff and spares a disk
  // read: with bufpos 4096 and filled 2048, 6143 is served from the buffer while 6144 needs a DOS
  // seek.
  if (pf->seekpos >= 0) {
    if (pf->bufpos <= pf->seekpos && pf->seekpos < pf->bufpos + pf->filled) {
      pf->bufoff = pf->seekpos - pf->bufpos;
    } else {
      empty_buffer(pf);
      uint32_t pos = 0;
      if (pf->dos->seek(pf->handle.get(), pf->seekpos, dos::Whence::Start, pos) != 0) return 0;
      pf->bufpos = int32_t(pos);
    }
    pf->seekpos = -1;
  }
  auto* out = static_cast<uint8_t*>(dest);
  uint16_t copied = 0;
  while (copied < count) {
    if (pf->filled == 0 || pf->bufoff >= pf->filled) {
      // The DOS pointer stands just behind the last block read, so its present value is the file
      // position of the block about to be loaded.
      uint32_t pos = 0;
      if (pf->dos->seek(pf->handle.get(), 0, dos::Whence::Current, pos) != 0 ||
          pos > uint32_t(std::numeric_limits<int32_t>::max()))
        return 0;
      pf->bufpos = int32_t(pos);
      empty_buffer(pf);  // the buffer now describes the file from bufpos on
      uint32_t got = 0;
      int err = pf->dos->read(pf->handle.get(), pf->buffer.data(), pf->blksize, got);
      if (err != 0) {
        pf->error = uint16_t(err);
        return -1;
      }
      if (got == 0) break;
      pf->filled = uint16_t(got);
    }
    uint16_t n = uint16_t(std::min<int32_t>(count - copied, pf->filled - pf->bufoff));
    std::memcpy(out + copied, pf->buffer.data() + pf->bufoff, n);
    pf->bufoff += n;
    copied = uint16_t(copied + n);
  }
  return int16_t(copied);
}

uint16_t pwrite(StreamState& state, base::Reporter& reporter, const void* src, uint16_t count,
                PFILE* pf) {
  if (state.io_abort) return 0;
  if (pf == nullptr) {
    reporter.report("Err pf == NULL");
    return 0;
  }
  pf->error = 0;
  if (src != nullptr) {
    // The full count is charged before copying, whether or not all of it is then taken. A null src
    // charges nothing.
    state.ARCSPACE -= count;
    if (state.ARCSPACE != 0 && state.volume_gauge) state.volume_gauge(pf->drive, state.ARCSPACE);
  }
  const auto* in = static_cast<const uint8_t*>(src);
  uint16_t taken = 0;
  // A null src makes one pass and goes straight to flush. Otherwise bytes wait until the block is
  // exactly full, so a DOS error may surface in a later call than the one that supplied them. As a
  // null src yields 0 on success too, pf->error and pf->filled tell the outcomes apart.
  do {
    if (in != nullptr && pf->filled < pf->blksize) {
      uint16_t n = std::min<uint16_t>(uint16_t(pf->blksize - pf->filled), uint16_t(count - taken));
      std::memcpy(pf->buffer.data() + pf->filled, in + taken, n);
      pf->filled = uint16_t(pf->filled + n);
      pf->bufoff = pf->filled;
      taken = uint16_t(taken + n);
    }
    if (pf->filled == pf->blksize || in == nullptr) {
      if (!flush(pf)) return 0;
      if (pf->filled > 0) return taken;  // the drive's room is used up
    }
  } while (in != nullptr && taken < count);
  return taken;
}

int16_t pseek(StreamState& state, PFILE* pf, int32_t offset, int whence) {
  if (pf == nullptr) return -1;
  pf->error = 0;
  if (pf->mode == 'w') {
    // Bytes that cannot be written out would be lost by the move: refuse it.
    if (pf->filled > 0 && (!flush(pf) || pf->filled > 0)) return -1;
    if (whence < 0 || whence > 2) return dos::kInvalidFunction;
    uint32_t pos = 0;
    int err = pf->dos->seek(pf->handle.get(), offset, dos::Whence(whence), pos);
    if (err != 0) return int16_t(err);
    pf->bufpos = int32_t(std::min<uint32_t>(pos, std::numeric_limits<int32_t>::max()));
    empty_buffer(pf);
    // Room depends on the position: with a capacity of 100000, moving to 20000 leaves 80000,
    // because capacity already includes the space being overwritten.
    pf->room = pf->capacity - pf->bufpos;
    state.ARCSPACE = pf->room;
    return 0;
  }
  int64_t target;
  switch (whence) {
    case 0:
      target = offset;
      break;
    case 1:
      // Counted from ptell, since the DOS pointer is already past the buffered block.
      target = int64_t(ptell(pf)) + offset;
      break;
    case 2: {
      uint32_t pos = 0;
      // The end has to be asked of DOS, which really moves the pointer, so the buffer is emptied
      // and bufpos set to match.
      if (pf->dos->seek(pf->handle.get(), offset, dos::Whence::End, pos) != 0) return -1;
      if (pos > uint32_t(std::numeric_limits<int32_t>::max())) return -1;
      pf->bufpos = int32_t(pos);
      empty_buffer(pf);
      target = pos;
      break;
    }
    default:
      return 0;
  }
  if (target < 0 || target > std::numeric_limits<int32_t>::max()) return -1;
  // Nothing is read yet: the next pread acts on the position, and ptell reports it meanwhile.
  pf->seekpos = int32_t(target);
  return 0;
}

int32_t ptell(const PFILE* pf) {
  if (pf == nullptr) return -1;
  if (pf->mode == 'r' && pf->seekpos >= 0) return pf->seekpos;
  // When writing, bufoff equals filled, so waiting bytes count: bufpos 14336 with 100 waiting
  // gives 14436.
  return pf->bufpos + pf->bufoff;
}

int16_t pclose(Stream& pf, int* dos_error) {
  if (pf == nullptr) return 0;
  pf->error = 0;
  if (pf->mode == 'w' && pf->filled > 0 && (!flush(pf.get()) || pf->filled > 0)) return -2;
  // Closing explicitly, before the stream is freed, is what lets the DOS code reach the caller.
  const int err = pf->handle.close();
  if (dos_error) *dos_error = err;
  pf.reset();
  return err != 0 ? -3 : 0;
}

}  // namespace archive
