// Compressing ahead: while the archive run writes one member, worker threads
// compress the next files into memory. Each member starts a fresh
// dictionary, so a file's compressed bytes do not depend on what comes
// before it. A worker records every call the kit made, in order (the reads
// with their counts, the writes with their bytes), so the member is written
// later exactly as if it were compressed then: the same bytes, spanning,
// progress display, questions and errors. A result is used only when the
// file is still the one that was compressed; otherwise the file is
// compressed when it is written, as without workers.
//
// Memory stays bounded: only files up to kLargestFile are compressed ahead,
// and the results waiting, counted at their worst case, stay within
// kMemoryBudget.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dos/host_file.h"

namespace archive {

// A stored member's bytes are read and written this many at a time.
constexpr unsigned kStoredChunk = 30000;

// The kit's dictionary size for compression type '1' to '3'.
inline unsigned dictionary_for(char ctype) {
  return ctype == '1' ? 4096 : ctype == '2' ? 2048 : 1024;
}

// Reads a source through a large buffer, never past `limit` bytes: the kit
// asks for a few KB at a time. `fill` is the file's own read call.
class ReadAhead {
 public:
  static constexpr uint32_t kBufferSize = 256 * 1024;
  using Fill = int (*)(void* source, uint8_t* buf, uint32_t count, uint32_t& got);

  ReadAhead(Fill fill, void* source, uint32_t limit) : fill_(fill), source_(source), left_(limit) {}
  // As a DOS read: `got` is below `count` only at the end; on an error the
  // DOS code and got 0.
  [[nodiscard]] int read(uint8_t* buf, uint32_t count, uint32_t& got);

 private:
  Fill fill_;
  void* source_;
  uint32_t left_;  // bytes still to be read from the source
  std::vector<uint8_t> buffer_;
  uint32_t at_ = 0, held_ = 0;
  bool ended_ = false;
};

// One compressed-ahead member: the kit's calls in order and the bytes it
// wrote.
struct Prepared {
  enum class Call : uint8_t { Read, ReadError, Write };
  struct Step {
    Call call;
    uint32_t count;  // Read: bytes given; ReadError: the DOS code; Write: bytes
  };
  std::vector<Step> steps;
  std::vector<uint8_t> out;
  uint32_t check = 0;   // of everything read
  bool usable = false;  // compressed whole, no read failed
  // The compressed data would be larger than the file: `out` holds the
  // file's bytes and `steps` the calls of a stored member.
  bool stored = false;
  std::string host_path;  // the file
  dos::HostStamp stamp;   // ... as it was read
  uint32_t limit = 0;     // the bytes it was to give at most
  char ctype = 0;

  // True when the file is still as it was read.
  [[nodiscard]] bool still_current() const;
};

// Compresses up to `limit` bytes of a source read through `fill` as
// Zip::zip_compress would, the kit's calls recorded. The result is usable
// when no read failed; its stamp and path are left for the caller.
std::unique_ptr<Prepared> record_compression(ReadAhead::Fill fill, void* source, uint32_t limit,
                                             char ctype);

// What compressing a file in pieces met.
struct PiecesOutcome {
  int read_error = 0;    // a DOS error reading it
  bool changed = false;  // it is not the file it was, or not as long
  uint32_t check = 0;    // of the bytes given, when neither
};

class CompressAhead {
 public:
  // A file over kLargestFile is compressed in pieces of this size, a few
  // pieces ahead of the one being written per worker.
  static constexpr uint32_t kPieceSize = 1u << 20;
  static constexpr unsigned kPiecesPerWorker = 2;

  static constexpr uint32_t kLargestFile = 4u << 20;
  static constexpr uint64_t kMemoryBudget = 32u << 20;

  // No threads when `workers` is below 2: every file is compressed as it
  // is written.
  explicit CompressAhead(unsigned workers);
  ~CompressAhead();
  CompressAhead(const CompressAhead&) = delete;
  CompressAhead& operator=(const CompressAhead&) = delete;

  // The memory a file's result may take.
  static uint64_t worst_case(uint32_t size);

  bool enabled() const { return !threads_.empty(); }
  // True when another file fits the memory budget now.
  [[nodiscard]] bool has_room(uint32_t size) const;
  // Queues file `index` of the run (host path, the bytes to read, the
  // compression type '1' to '3') unless it is queued already.
  void queue(int32_t index, const std::string& host_path, uint32_t limit, char ctype);
  [[nodiscard]] bool queued(int32_t index) const;
  // The result for file `index`, waiting for it; null when it was never
  // queued or came out unusable. Results of files up to `index` are
  // dropped from the queue.
  std::unique_ptr<Prepared> take(int32_t index, const std::string& host_path, uint32_t limit,
                                 char ctype);

  // Compresses the first `limit` bytes of the file at `host_path` (whose
  // stamp was `stamp` when it was opened) in pieces on the workers, the
  // stream the kit writes for them going to `sink` in order. `read(count)`
  // says how many more bytes of the file are done, never more than the
  // bytes given to `sink` so far stand for; the work stops early once
  // `stop()` is true. Needs enabled().
  PiecesOutcome compress_in_pieces(const std::string& host_path, const dos::HostStamp& stamp,
                                   uint32_t limit, char ctype,
                                   const std::function<void(const uint8_t*, size_t)>& sink,
                                   const std::function<void(uint32_t)>& read,
                                   const std::function<bool()>& stop);

 private:
  struct Job {
    int32_t index = 0;
    std::string host_path;
    uint32_t limit = 0;
    char ctype = 0;
    uint64_t reserved = 0;
    bool done = false;
    bool dropped = false;  // no longer wanted while a worker had it
    std::unique_ptr<Prepared> result;
  };
  void work();
  // Runs `task` on a worker before any file waiting.
  void run_first(std::function<void()> task);
  static std::unique_ptr<Prepared> compress(const Job& job);

  mutable std::mutex mutex_;
  std::condition_variable wake_;   // a job to do, or the end
  std::condition_variable ready_;  // a job done
  std::map<int32_t, std::shared_ptr<Job>> jobs_;
  std::deque<std::shared_ptr<Job>> todo_;
  std::deque<std::function<void()>> first_;  // pieces of the file being written
  uint64_t reserved_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace archive
