/*
 * Moves one member's data between the file on WKHAND or memory and the archive streams that gate_
 * supplies, compressing, expanding, replaying or comparing it on the way. A transfer starts with
 * reset() and then runs read and write callbacks, driven by the compression kit or by a plain copy
 * loop. The callbacks record failure in zip_status, mostly together with ctx_.stream.io_abort;
 * later callbacks then move nothing, and the entry point turns the state into its result. reset()
 * does not clear io_abort, so it must be clear before a transfer begins. Volume changes happen
 * inside write_archive and read_archive, out of the kit's sight.
 */
#include "archive/zip.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/result.h"
#include "base/scoped_value.h"
#include "base/text.h"
#include "base/text_format.h"
#include "dos/dos.h"

namespace archive {

namespace {
// pread refuses counts above 32767; pwrite takes 16-bit counts.
constexpr unsigned kMaxPiece = 32767;
// Size of the stack buffer in compare_target, hence the largest piece read back from disk at once.
constexpr unsigned kComparePiece = 200;
// The running byte count is printed once more than this many bytes have passed, so small files
// show none.
constexpr uint32_t kShowCountAbove = 29000;
}  // namespace

// The transfer steps call this again as data moves, which puts the count back to 255; a failed
// archive read sets it to 2 instead.
void keep_motor_on(dos::Dos& dos, bool on) { dos.motor_count() = on ? 255 : 2; }

// Allocated on first use and kept for later members. The nothrow form turns lack of memory into
// false, which the callers handle in their own ways.
bool Zip::work_buffer() {
  if (!work_) work_.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
  return work_ != nullptr;
}

// An rc of 0 comes from a write that was short without an error code, so it gets the disk-full
// text and code as well.
std::string target_write_error(int rc) {
  if (rc == 0 || rc == dos::kDiskFull)
    return base::strprintf("The target disk is full: the file is not restored (DOS error %d)",
                           dos::kDiskFull);
  return base::strprintf("Error writing restore file (%d)", rc);
}

// Must run before source_left_ is given a limit, as it sets that back to UINT32_MAX, meaning no
// limit.
void Zip::reset() {
  replayed_ = false;
  source_changed = false;
  target_write_failed = false;
  replayed_check_ = 0;
  zip_status = kFine;
  check_.reset();
  bytes_moved = 0;
  bytes_read = 0;
  source_left_ = UINT32_MAX;
}

int Zip::zip_compress(char ctype, uint32_t source_limit) {
  return zip_compress_to(ctype, source_limit,
                         [this](const uint8_t* b, unsigned n) { write_archive(b, n); });
}

int Zip::zip_compress_to(char ctype, uint32_t source_limit, const Sink& sink) {
  reset();
  source_left_ = source_limit;
  if (!work_buffer()) {
    ctx_.reporter.report("Unable to allocate work buffer");
    return base::kFailed;
  }
  uint8_t* buf = work_.get();
  auto fill = [](void* zip, uint8_t* b, uint32_t count, uint32_t& got) {
    return static_cast<Zip*>(zip)->read_disk_file(b, count, got);
  };
  ReadAhead source(fill, this, source_limit);
  // source_ refers to a local object, so it must not stay set after this call; while it is set,
  // read_source takes its data from there and not straight from WKHAND.
  source_ = &source;
  const base::ScopedValue<ReadAhead*> reading(source_, &source, nullptr);
  // A read shorter than kChunk marks the end. A file that is an exact multiple of kChunk needs one
  // more read, which gives 0, so a sink must accept a call with no bytes.
  if (ctype == 'N') {
    unsigned n;
    do {
      n = read_source(buf, kChunk);
      sink(buf, n);
    } while (zip_status == kFine && !ctx_.stream.io_abort && n == kChunk);
  } else if (ctype == '1' || ctype == '2' || ctype == '3') {
    const unsigned literal = dcl::kBinary;
    const unsigned dict = dictionary_for(ctype);
    // The kit pulls plain bytes through read_source and pushes packed ones to the sink. Success is
    // judged by zip_status, which the callbacks set, and a read of 0 bytes tells the kit that the
    // input has ended.
    dcl::implode([this](uint8_t* b, unsigned* size) { return read_source(b, *size); },
                 [&sink](uint8_t* b, unsigned* size) { sink(b, *size); }, buf, &literal, &dict);
  } else {
    ctx_.reporter.report(base::strprintf("ZOLTZIP:Unsupported compression type=%c", ctype));
    base::terminate_program(base::exit_status::Failure);
  }
  return zip_status != kFine ? base::kFailed : base::kDone;
}

int Zip::zip_compress_pieces(CompressAhead& pool, const std::string& host_path,
                             const dos::HostStamp& stamp, char ctype, uint32_t source_limit,
                             const Sink& sink) {
  reset();
  source_left_ = source_limit;
  const PiecesOutcome outcome = pool.compress_in_pieces(
      host_path, stamp, source_limit, ctype,
      [&](const uint8_t* b, size_t n) {
        // Output arrives in blocks of any length and is handed on in parts of at most kChunk: two
        // and a half chunks make three sink calls.
        for (size_t at = 0; at < n; at += kChunk)
          sink(b + at, unsigned(std::min<size_t>(kChunk, n - at)));
      },
      [this](uint32_t n) {
        if (zip_status == kFine && !ctx_.stream.io_abort) source_read(n);
      },
      [this] { return zip_status != kFine || ctx_.stream.io_abort; });
  // An earlier failure keeps its status and message: a read error is reported only when nothing
  // has gone wrong before.
  if (outcome.read_error != 0 && zip_status == kFine) source_failed(outcome.read_error);
  if (outcome.changed) {
    source_changed = true;
    ctx_.stream.io_abort = 1;
    zip_status = kError;
  }
  // check_ has seen none of the bytes on this path, so the check value worked out by the pool is
  // kept in its place, and replayed_ marks that.
  replayed_ = true;
  replayed_check_ = outcome.check;
  return zip_status != kFine ? base::kFailed : base::kDone;
}

int Zip::read_disk_file(uint8_t* buf, uint32_t count, uint32_t& got) {
  return ctx_.dos().read(WKHAND, buf, count, got);
}

int Zip::zip_replay(const Prepared& prepared, uint32_t source_limit) {
  reset();
  source_left_ = source_limit;
  if (!work_buffer()) {
    ctx_.reporter.report("Unable to allocate work buffer");
    return base::kFailed;
  }
  const uint8_t* out = prepared.out.data();
  // Steps are played in their recorded order, so progress display and volume changes interleave as
  // the list has them. Write steps consume prepared.out from front to back, and out moves on even
  // when write_archive refuses the bytes, which keeps later steps aligned.
  for (const Prepared::Step& step : prepared.steps) {
    if (step.call == Prepared::Call::Write) {
      write_archive(out, step.count);
      out += step.count;
      continue;
    }
    // As read_source: nothing is read once the transfer has failed.
    if (zip_status != kFine || ctx_.stream.io_abort) continue;
    // In a ReadError step, count carries the error code and not a number of bytes.
    if (step.call == Prepared::Call::ReadError)
      source_failed(int(step.count));
    else
      source_read(step.count);
  }
  replayed_ = true;
  replayed_check_ = prepared.check;
  return zip_status != kFine ? base::kFailed : base::kDone;
}

int Zip::zip_restore(char ctype, int32_t size) {
  const int rc = expand(ctype, size, [this](const uint8_t* b, unsigned n) { write_target(b, n); });
  // Shows what was restored since the last full gauge block, which show_restored has not drawn
  // yet.
  draw_target_gauge();
  return rc;
}

// The whole file is shown as one piece: it takes a moment in memory.
int Zip::zip_restore_into(std::vector<uint8_t>& out, char ctype, int32_t size) {
  // Data is appended, so out may hold earlier bytes: growing from 1000 to 1600 counts 600 as
  // restored.
  const size_t before = out.size();
  const int rc = expand(ctype, size, [&](const uint8_t* b, unsigned n) {
    check_.update(b, n);
    out.insert(out.end(), b, b + n);
  });
  show_restored(unsigned(out.size() - before));
  draw_target_gauge();
  return rc;
}

// Fetches packed bytes without expanding them. A negative size counts as 0. When the volumes end
// early without an error the result is still kDone, with out cut to what arrived, so the length
// matters to the caller.
int Zip::read_packed(std::vector<uint8_t>& out, int32_t size) {
  reset();
  out.resize(size_t(std::max<int32_t>(size, 0)));
  out.resize(out.empty() ? 0 : read_archive(out.data(), unsigned(out.size())));
  return zip_status != kFine || ctx_.stream.io_abort ? base::kFailed : base::kDone;
}

// Works on its arguments and a work area of its own, leaving work_, zip_status and the streams
// alone. Stored data replaces out, while expanded data is appended to it. On false, out may hold
// part of the data and check is not set.
bool Zip::expand_packed(char ctype, const std::vector<uint8_t>& packed, std::vector<uint8_t>& out,
                        uint32_t& check) {
  if (ctype == 'N') {
    out = packed;
  } else {
    std::vector<uint8_t> work(dcl::kExplodeWorkSize);
    size_t at = 0;
    const int rc = dcl::explode(
        [&](uint8_t* b, unsigned* n) {
          // Gives the kit what is left, at most what it asks for: with 100 bytes left and 2048
          // wanted it gets 100, and 0 on the next call, which ends the input.
          const unsigned give = unsigned(std::min<size_t>(*n, packed.size() - at));
          std::memcpy(b, packed.data() + at, give);
          at += give;
          return give;
        },
        [&](uint8_t* b, unsigned* n) { out.insert(out.end(), b, b + *n); }, work.data());
    if (rc != dcl::kOk) return false;
  }
  check = dcl::check_value(out.data(), out.size());
  return true;
}

// Counts the whole size in one go and draws the gauge at once; no data is moved or checked here.
void Zip::show_restored_file(uint32_t size) {
  show_restored(size);
  draw_target_gauge();
}

// The target drive's gauge asks DOS for its free space: it is drawn after a
// large block, at the end of the file and before anything else comes on the
// screen, not after every write.
void Zip::draw_target_gauge() {
  // Repeated calls cost nothing: the flag stays down until show_restored counts more bytes.
  if (!gauge_due_) return;
  gauge_due_ = false;
  gauge_bytes_ = 0;
  if (display.target_gauge) display.target_gauge();
}

// Comparison starts wherever WKHAND stands, so the handle must be at the start of the file.
// zip_status tells afterwards whether the file differed, was shorter or could not be read.
int Zip::zip_verify(char ctype, int32_t size) {
  return expand(ctype, size, [this](const uint8_t* b, unsigned n) { compare_target(b, n); });
}

// Moves member data from the input stream to `sink`: stored data in chunks,
// compressed data through the kit. 0 or 8.
int Zip::expand(char ctype, int32_t size,
                const std::function<void(const uint8_t*, unsigned)>& sink) {
  reset();
  if (!work_buffer()) {
    ctx_.reporter.report("ZOLTZIP-Unable to allocate work buffer");
    base::terminate_program(base::exit_status::Failure);
  }
  uint8_t* buf = work_.get();
  int kit = 0;
  // Stored data carries no end mark, so size decides when to stop. Compressed data ends where the
  // kit finds its end, and size is not used for it.
  if (ctype == 'N') {
    while (size > 0) {
      unsigned chunk = unsigned(std::min<int32_t>(size, int32_t(kChunk)));
      unsigned n = read_archive(buf, chunk);
      sink(buf, n);
      if (zip_status != kFine) break;
      // The archive ran out with bytes still due. Without this exit size would never reach 0 and
      // the loop would not end.
      if (n == 0) {
        zip_status = kError;
        break;
      }
      size -= int32_t(n);
    }
  } else {
    kit = dcl::explode([this](uint8_t* b, unsigned* sz) { return read_archive(b, *sz); },
                       [&sink](uint8_t* b, unsigned* sz) { sink(b, *sz); }, buf);
  }
  return kit != 0 || zip_status != kFine ? base::kFailed : base::kDone;
}

// Returning 0 serves both as end of data and as the way to stop the kit after a failure. The limit
// shortens the request: with 100 bytes left, a request for 4096 reads 100. The check covers the
// plain bytes, before compression.
unsigned Zip::read_source(uint8_t* buf, unsigned size) {
  if (zip_status != kFine || ctx_.stream.io_abort) return 0;
  size = unsigned(std::min<uint32_t>(size, source_left_));
  if (size == 0) return 0;
  uint32_t got = 0;
  const int rc = source_ ? source_->read(buf, size, got) : ctx_.dos().read(WKHAND, buf, size, got);
  if (rc != 0) {
    source_failed(rc);
    return 0;
  }
  check_.update(buf, got);
  source_read(got);
  return got;
}

// io_abort also makes pread and pwrite do nothing, so the archive side stops along with the
// source.
void Zip::source_failed(int rc) {
  ctx_.stream.io_abort = 1;
  zip_status = kError;
  ctx_.reporter.report(base::strprintf("Error reading file being archived (%d)", rc));
}

// What a read of `got` source bytes shows.
void Zip::source_read(uint32_t got) {
  bytes_read += got;
  source_left_ -= got;
  if (display.archive_screen && !quiet_reads) {
    if (bytes_read > kShowCountAbove && display.print)
      display.print(14, 48,
                    base::strprintf("   (%s)   ", base::with_commas(long(bytes_read)).c_str()));
    // The callback gets the size of this step, not the running total.
    if (got != 0 && display.percentage) display.percentage(got);
  }
  keep_motor_on(ctx_.dos(), true);
}

void Zip::write_archive(const uint8_t* buf, unsigned size) {
  if (ctx_.stream.io_abort) return;
  // csize is a signed 32-bit field: data that would not fit it is refused.
  if (uint64_t(bytes_moved) + size > uint64_t(INT32_MAX)) {
    ctx_.stream.io_abort = 1;
    zip_status = kError;
    ctx_.reporter.report("Archive data too large for one member");
    return;
  }
  // A pass either writes all that remains and returns, or fills the volume and changes to the
  // next. With 5000 bytes to write and ARCSPACE at 2000, 2000 go out, ZOLTOARC(2) is called, and
  // the second pass handles the other 3000. With no space left, nothing is written before the
  // change.
  while (size > 0) {
    StreamState& st = ctx_.stream;
    // The sign is tested before the cast, because a negative ARCSPACE would turn into a huge
    // unsigned number.
    if (st.ARCSPACE >= 0 && uint32_t(st.ARCSPACE) >= size) {
      unsigned done = 0;
      while (done < size) {
        unsigned piece = std::min(size - done, kMaxPiece);
        unsigned taken = pwrite(st, ctx_.reporter, buf + done, uint16_t(piece), gate_.output());
        done += taken;
        if (taken < piece) {
          ctx_.reporter.report(base::strprintf(
              "Error writing arc data. Expected to  write %d, wrote %d", int(size), int(done)));
          st.io_abort = 1;
          zip_status = kError;
          bytes_moved += done;
          return;
        }
      }
      bytes_moved += size;
      keep_motor_on(ctx_.dos(), true);
      return;
    }
    // Fill the volume to its last byte, then go on on the next one.
    const unsigned n = st.ARCSPACE > 0 ? unsigned(st.ARCSPACE) : 0;
    unsigned done = 0;
    while (done < n) {
      unsigned piece = std::min(n - done, kMaxPiece);
      unsigned taken = pwrite(st, ctx_.reporter, buf + done, uint16_t(piece), gate_.output());
      done += taken;
      if (taken != piece) break;
    }
    if (done != n) {
      ctx_.reporter.report(
          base::strprintf("Error writing archive data.  Wrote %d, Expected %d", int(done), int(n)));
      st.io_abort = 1;
      zip_status = kError;
      bytes_moved += done;
      return;
    }
    bytes_moved += n;
    buf += n;
    size -= n;
    // For this type no next volume is asked for. io_abort stays as it is, and the status test
    // keeps the message from being repeated when the kit delivers further blocks.
    if (ctx_.options().arcdtype == 10) {
      if (zip_status == kFine) {
        zip_status = kError;
        ctx_.reporter.report("Insufficient space on archive disk");
      }
      return;
    }
    if (gate_.ZOLTOARC(2) != 0) {
      zip_status = kError;
      st.io_abort = 1;
      return;
    }
    keep_motor_on(ctx_.dos(), true);
  }
}

unsigned Zip::read_archive(uint8_t* buf, unsigned size) {
  if (zip_status != kFine || ctx_.stream.io_abort) return 0;
  unsigned got = 0;
  // The chain of next fields can be no longer than the volumes ever
  // labelled; a damaged chain that loops ends the data instead.
  int hops_left = std::max<int>(ctx_.options().highvol, 1);
  // A full piece means this volume may hold more, so the loop goes on; a short one means its data
  // has ended and the next volume is looked up.
  while (got < size) {
    unsigned want = std::min(size - got, kMaxPiece);
    int16_t r = pread(ctx_.stream, ctx_.reporter, buf + got, uint16_t(want), gate_.input());
    if (r < 0) {
      ctx_.stream.io_abort = 1;
      zip_status = kError;
      ctx_.reporter.report("Error reading file being archived");
      keep_motor_on(ctx_.dos(), false);
      return 0;
    }
    got += unsigned(r);
    keep_motor_on(ctx_.dos(), true);
    if (unsigned(r) == want) continue;
    // This volume's ARCHIVE.DAT is used up.
    const int16_t next = gate_.label_next();
    if (next <= 0 || hops_left-- <= 0) return got;
    catalog::FILEINDX& rec = ctx_.run.fileindx;
    rec.disknbr = next;
    // The volume in use is already the member's last, so the data ends here and the caller gets
    // the short count.
    if (ctx_.run.curvol == rec.ldisknbr) return got;
    // Brings the gauge up to date before ZOLTOARC may put something else on the screen.
    draw_target_gauge();
    if (gate_.ZOLTOARC(1) != 0) {
      // A status of its own separates a volume that was not supplied from a read error. The bytes
      // gathered in this call are dropped, as 0 is returned.
      zip_status = kNoVolume;
      ctx_.stream.io_abort = 1;
      return 0;
    }
  }
  return got;
}

void Zip::write_target(const uint8_t* buf, unsigned size) {
  // The check is taken over the expanded bytes, whether or not the write that follows succeeds.
  check_.update(buf, size);
  uint32_t written = 0;
  int rc = ctx_.dos().write(WKHAND, buf, size, written);
  if (rc != 0 || written != size) {
    draw_target_gauge();
    // A short count without an error code is a full disk.
    ctx_.stream.io_abort = 1;
    zip_status = kError;
    // Lets a caller tell a failure on the target from one on the archive, as both leave zip_status
    // at kError.
    target_write_failed = true;
    ctx_.reporter.report(target_write_error(rc));
    return;
  }
  show_restored(size);
}

void Zip::show_restored(unsigned size) {
  bytes_moved += size;
  bytes_read += size;
  if (display.restore_screen) {
    if (size != 0 && display.percentage) display.percentage(size);
    gauge_due_ = true;
    // Small writes add up until kGaugeBlock is reached; draw_target_gauge then starts the sum
    // again at 0.
    gauge_bytes_ += size;
    if (gauge_bytes_ >= kGaugeBlock) draw_target_gauge();
    if (bytes_read > kShowCountAbove && display.print)
      display.print(12, 48,
                    base::strprintf("   (%s)   ", base::with_commas(long(bytes_read)).c_str()));
  }
  keep_motor_on(ctx_.dos(), true);
}

void Zip::compare_target(const uint8_t* buf, unsigned size) {
  // The kit may still deliver blocks after a mismatch; they are ignored so that the first finding
  // stands.
  if (zip_status != kFine) return;
  uint8_t disk[kComparePiece];
  unsigned done = 0;
  while (done < size) {
    // A block of 500 bytes is compared as 200, 200 and 100, each read following on from the one
    // before.
    unsigned piece = std::min(size - done, kComparePiece);
    uint32_t got = 0;
    int rc = ctx_.dos().read(WKHAND, disk, piece, got);
    if (rc != 0) {
      zip_status = kError;
      ctx_.reporter.report(base::strprintf("Error verifying restore file (%d)", rc));
      return;
    }
    // The disk file ended before the member did. Like a difference in content, this sets a status
    // of its own and leaves io_abort alone; read_archive then supplies no more data because
    // zip_status is no longer kFine.
    if (got < piece) {
      zip_status = kShorter;
      return;
    }
    if (std::memcmp(disk, buf + done, piece) != 0) {
      zip_status = kDiffers;
      return;
    }
    done += piece;
    bytes_moved += piece;
  }
  keep_motor_on(ctx_.dos(), true);
}

}  // namespace archive
