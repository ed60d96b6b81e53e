// Moving the data of one member between a disk file and ARCHIVE.DAT
// (message tag ZOLTZIP): stored in 30000-byte chunks (type 'N') or through
// the compression kit, computing the member's check value, crossing from one
// volume to the next when ARCHIVE.DAT is full or used up, and keeping the
// diskette motor running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ahead.h"
#include "archive/context.h"
#include "archive/stream.h"
#include "dcl/dcl.h"

namespace archive {

// Sets the BIOS diskette motor turn-off count: 255 ticks on, 2 ticks off.
void keep_motor_on(dos::Dos& dos, bool on);

// What the transfers show on the progress screens. Empty members, or a
// screen flag that is off, show nothing.
struct ZipDisplay {
  bool archive_screen = false;  // the archive progress screen is up
  bool restore_screen = false;  // the restore progress screen is up
  std::function<void(int row, int col, const std::string& text)> print;
  std::function<void(uint32_t count)> percentage;  // advance the run's percentage bar
  std::function<void()> target_gauge;              // redraw the target drive's volume gauge
};

// The report of a write to the restored file that failed with DOS error
// `rc`: a short count with no error (0) is a full disk, said as such with
// its DOS error number.
std::string target_write_error(int rc);

class Zip {
 public:
  static constexpr size_t kWorkBufferSize = 35256;
  static constexpr unsigned kChunk = kStoredChunk;

  // zip_status values.
  static constexpr uint16_t kFine = 0, kError = 1, kDiffers = 3, kShorter = 4, kNoVolume = 8;

  Zip(Context& ctx, VolumeGate& gate) : ctx_(ctx), gate_(gate) {}

  // Archives WKHAND (open on the source) into the output stream with
  // compression `ctype`. At most `source_limit` bytes are read (the size the
  // header gives), so a file that grows meanwhile cannot make the data
  // disagree with it. 0 or 8. bytes_moved = csize, check_value() = check.
  [[nodiscard]] int zip_compress(char ctype, uint32_t source_limit = UINT32_MAX);
  // As zip_compress, the member's bytes handed to `sink` in order instead
  // of written to the archive.
  using Sink = std::function<void(const uint8_t* bytes, unsigned count)>;
  [[nodiscard]] int zip_compress_to(char ctype, uint32_t source_limit, const Sink& sink);
  // As zip_compress_to with ctype '1' to '3', the file (open as WKHAND,
  // `host_path` on the host with the stamp it had when opened) compressed
  // in pieces by the workers of `pool`, whose joined stream is the one
  // zip_compress_to makes. A file found changed sets source_changed.
  [[nodiscard]] int zip_compress_pieces(CompressAhead& pool, const std::string& host_path,
                                        const dos::HostStamp& stamp, char ctype,
                                        uint32_t source_limit, const Sink& sink);
  // As zip_compress, with the kit's calls made ahead (src/archive/ahead.h):
  // the same reads shown, the same bytes written, at the same moments.
  [[nodiscard]] int zip_replay(const Prepared& prepared, uint32_t source_limit);
  // Expands member data from the input stream (positioned at its first byte)
  // into WKHAND. size = csize (type 'N' only). 0 or 8.
  [[nodiscard]] int zip_restore(char ctype, int32_t size);
  // As zip_restore, into `out` in memory (appended); the screen shows the
  // file's bytes once they are all there.
  [[nodiscard]] int zip_restore_into(std::vector<uint8_t>& out, char ctype, int32_t size);
  // The packed data of a member, read on from the input stream as
  // zip_restore reads it: `size` (csize) bytes, fewer when the volume ends.
  // 0, or 8 after a read error (reported).
  [[nodiscard]] int read_packed(std::vector<uint8_t>& out, int32_t size);
  // Expands packed member data of type `ctype` into `out`, with the check
  // value of what came out; false when the data is damaged. It uses no
  // state of a Zip, so any thread may call it.
  [[nodiscard]] static bool expand_packed(char ctype, const std::vector<uint8_t>& packed,
                                          std::vector<uint8_t>& out, uint32_t& check);
  // The screen's part of a restored file of `size` bytes expanded elsewhere.
  void show_restored_file(uint32_t size);
  // As zip_restore, comparing with WKHAND open for reading; size = the
  // header's fsize. 8 with zip_status 3 (different) or 4 (disk file shorter).
  [[nodiscard]] int zip_verify(char ctype, int32_t size);

  // The callbacks, public so they can be driven on their own.
  unsigned read_source(uint8_t* buf, unsigned size);
  void write_archive(const uint8_t* buf, unsigned size);
  unsigned read_archive(uint8_t* buf, unsigned size);
  void write_target(const uint8_t* buf, unsigned size);
  void compare_target(const uint8_t* buf, unsigned size);

  // A read of WKHAND as the transfers make it: 0 or the DOS error.
  [[nodiscard]] int read_disk_file(uint8_t* buf, uint32_t count, uint32_t& got);

  uint32_t check_value() const { return replayed_ ? replayed_check_ : check_.value(); }

  uint16_t zip_status = 0;
  // The last expansion stopped at a write to WKHAND that failed (reported).
  bool target_write_failed = false;
  int WKHAND = -1;           // the disk file; opened and closed by the callers
  uint32_t bytes_moved = 0;  // archiving: csize; restore/verify: bytes written or compared
  uint32_t bytes_read = 0;   // archiving: source bytes read; restore: bytes written
  ZipDisplay display;
  // Set while a file is read a second time (stored after all, or
  // compressed again): its reads are not shown again.
  bool quiet_reads = false;
  // The last transfer found the file replaced or shortened while it read it.
  bool source_changed = false;

 private:
  [[nodiscard]] int expand(char ctype, int32_t size,
                           const std::function<void(const uint8_t*, unsigned)>& sink);
  [[nodiscard]] bool work_buffer();  // allocates the work buffer on first use
  void source_failed(int rc);
  void source_read(uint32_t got);
  void draw_target_gauge();
  // The screen's part of a piece of restored data that went to its target.
  void show_restored(unsigned size);
  void reset();

  Context& ctx_;
  VolumeGate& gate_;
  std::unique_ptr<uint8_t[]> work_;
  dcl::CheckValue check_;
  uint32_t source_left_ = UINT32_MAX;
  ReadAhead* source_ = nullptr;  // WKHAND through its buffer while zip_compress runs
  bool replayed_ = false;
  uint32_t replayed_check_ = 0;
  static constexpr uint32_t kGaugeBlock = 256 * 1024;
  bool gauge_due_ = false;    // restored data written since the target gauge was drawn
  uint32_t gauge_bytes_ = 0;  // ... and how much
};

}  // namespace archive
