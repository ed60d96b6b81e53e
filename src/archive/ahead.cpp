#include "archive/ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dcl/dcl.h"

namespace archive {

// Gives fewer than count bytes only when the source ends or the limit is used up. After an error
// got is 0, even if some bytes were already copied to buf.
int ReadAhead::read(uint8_t* buf, uint32_t count, uint32_t& got) {
  got = 0;
  while (got < count) {
    if (at_ == held_) {
      if (ended_ || left_ == 0) break;
      const uint32_t want = std::min(kBufferSize, left_);
      if (buffer_.size() < want) buffer_.resize(want);  // a small file takes no more
      uint32_t n = 0;
      if (const int rc = fill_(source_, buffer_.data(), want, n); rc != 0) {
        got = 0;
        return rc;
      }
      at_ = 0;
      held_ = n;
      left_ -= n;
      // A short fill counts as the end of the source, so fill_ is not called again.
      if (n < want) ended_ = true;
      if (n == 0) break;
    }
    const uint32_t take = std::min(count - got, held_ - at_);
    std::memcpy(buf + got, buffer_.data() + at_, take);
    at_ += take;
    got += take;
  }
  return 0;
}

// Compares the path's stamp now with the one taken when the file was opened for compressing, so a
// result made from older contents can be recognised.
bool Prepared::still_current() const {
  dos::HostStamp now;
  return usable && dos::host_stamp(host_path, now) && now == stamp;
}

CompressAhead::CompressAhead(unsigned workers) {
  if (workers < 2) return;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

// Jobs still waiting are never started, but a compression already running is finished before join
// returns.
CompressAhead::~CompressAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// The memory a file's result may take: the kit writes at most 9 bits for a
// byte, plus the record of its calls.
uint64_t CompressAhead::worst_case(uint32_t size) {
  // Size plus an eighth is 9 bits per byte: 65536 gives 65536 + 8192 + 256 + 4096 = 78080. The sum
  // is 64 bits wide so that large sizes do not wrap.
  return uint64_t(size) + size / 8 + size / 256 + 4096;
}

// Reserves nothing itself, and queue() does not check the budget, so ask here first.
bool CompressAhead::has_room(uint32_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled() && size <= kLargestFile && reserved_ + worst_case(size) <= kMemoryBudget;
}

bool CompressAhead::queued(int32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.count(index) != 0;
}

// An index already queued keeps its first job; the second request is ignored.
void CompressAhead::queue(int32_t index, const std::string& host_path, uint32_t limit, char ctype) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled() || jobs_.count(index)) return;
    // Shared between the map, the waiting list and the worker, so take() can erase the entry while
    // a worker still uses the job.
    auto job = std::make_shared<Job>();
    job->index = index;
    job->host_path = host_path;
    job->limit = limit;
    job->ctype = ctype;
    job->reserved = worst_case(limit);
    reserved_ += job->reserved;
    jobs_[index] = job;
    todo_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// Waits for the job if it was queued. A null return means that there was no job, that it failed,
// or that it was made for another path, limit or type.
std::unique_ptr<Prepared> CompressAhead::take(int32_t index, const std::string& host_path,
                                              uint32_t limit, char ctype) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::unique_ptr<Prepared> result;
  auto it = jobs_.find(index);
  if (it != jobs_.end()) {
    std::shared_ptr<Job> job = it->second;
    ready_.wait(lock, [&] { return job->done; });
    result = std::move(job->result);
  }
  // Nothing up to this file is wanted any more.
  for (auto at = jobs_.begin(); at != jobs_.end() && at->first <= index;) {
    Job& job = *at->second;
    auto waiting = std::find(todo_.begin(), todo_.end(), at->second);
    // With 3 finished, 4 being compressed and 6 waiting, take(5) frees 3, marks 4 as dropped and
    // leaves 6 alone.
    if (job.done || waiting != todo_.end()) {
      reserved_ -= job.reserved;
      if (waiting != todo_.end()) todo_.erase(waiting);
    } else {
      job.dropped = true;  // the worker gives its memory back when it is done
    }
    at = jobs_.erase(at);
  }
  if (!result || !result->usable || result->host_path != host_path || result->limit != limit ||
      result->ctype != ctype)
    return nullptr;
  return result;
}

void CompressAhead::run_first(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CompressAhead::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !todo_.empty() || !first_.empty(); });
      if (ending_) return;
      if (!first_.empty()) {
        task = std::move(first_.front());
        first_.pop_front();
      } else {
        job = todo_.front();
        todo_.pop_front();
      }
    }
    if (task) {
      task();
      continue;
    }
    std::unique_ptr<Prepared> result = compress(*job);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (job->dropped) {
        reserved_ -= job->reserved;
      } else {
        job->result = std::move(result);
        job->done = true;
      }
    }
    ready_.notify_all();
  }
}

namespace {
int read_host(void* source, uint8_t* buf, uint32_t count, uint32_t& got) {
  return static_cast<dos::HostFile*>(source)->read(buf, count, got);
}
}  // namespace

std::unique_ptr<Prepared> record_compression(ReadAhead::Fill fill, void* source, uint32_t limit,
                                             char ctype) {
  auto p = std::make_unique<Prepared>();
  p->limit = limit;
  p->ctype = ctype;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[dcl::kWorkSize]);
  if (!work) return p;
  // One block of the most the kit can write: growing it as the bytes come
  // would hold two copies at a time and leave the freed ones behind.
  p->out.reserve(size_t(CompressAhead::worst_case(limit)));
  ReadAhead ahead(fill, source, limit);
  dcl::CheckValue check;
  uint32_t left = limit;
  bool failed = false;
  auto read = [&](uint8_t* buf, unsigned* size) -> unsigned {
    const uint32_t want = std::min<uint32_t>(*size, left);
    if (failed || want == 0) return 0;
    uint32_t got = 0;
    if (const int rc = ahead.read(buf, want, got); rc != 0) {
      failed = true;
      p->steps.push_back({Prepared::Call::ReadError, uint32_t(rc)});
      return 0;
    }
    check.update(buf, got);
    left -= got;
    p->steps.push_back({Prepared::Call::Read, got});
    return got;
  };
  auto write = [&](uint8_t* buf, unsigned* size) {
    p->out.insert(p->out.end(), buf, buf + *size);
    p->steps.push_back({Prepared::Call::Write, *size});
  };
  const unsigned literal = dcl::kBinary;
  const unsigned dict = dictionary_for(ctype);
  if (dcl::implode(read, write, work.get(), &literal, &dict) != dcl::kOk) return p;
  p->check = check.value();
  p->usable = !failed;
  return p;
}

namespace {
uint64_t bytes_given(const Prepared& p) {
  uint64_t n = 0;
  for (const Prepared::Step& step : p.steps)
    if (step.call == Prepared::Call::Read) n += step.count;
  return n;
}

// A file whose compressed data came out larger than it is stored: its
// bytes are read again, in the calls Zip::zip_compress makes for a stored
// member. False when they are not the bytes compressed.
bool read_stored(dos::HostFile& file, Prepared& p) {
  const uint64_t given = bytes_given(p);
  if (file.seek(0) != 0) return false;
  std::vector<uint8_t> bytes(size_t(given), 0);
  std::vector<Prepared::Step> steps;
  dcl::CheckValue check;
  size_t held = 0;
  uint32_t left = p.limit, n = 0;
  do {
    const uint32_t want = std::min(kStoredChunk, left);
    n = 0;
    if (want > 0) {
      if (held + want > bytes.size()) bytes.resize(held + want);
      if (file.read(bytes.data() + held, want, n) != 0) return false;
      check.update(bytes.data() + held, n);
      held += n;
      left -= n;
      steps.push_back({Prepared::Call::Read, n});
    }
    steps.push_back({Prepared::Call::Write, n});
  } while (n == kStoredChunk);
  if (held != given || check.value() != p.check) return false;
  bytes.resize(held);
  p.out = std::move(bytes);
  p.steps = std::move(steps);
  p.stored = true;
  return true;
}
}  // namespace

// What Zip::zip_compress would do with the file, the kit's calls recorded.
// A change to the file while it is read, or another file put by its name,
// shows at its turn: the member uses the result only while the path still
// leads to a file of the stamp it was opened with.
std::unique_ptr<Prepared> CompressAhead::compress(const Job& job) {
  dos::HostFile file;
  dos::HostStamp opened;
  if (file.open(job.host_path) != 0 || !file.opened_stamp(opened)) {
    auto p = std::make_unique<Prepared>();
    p->limit = job.limit;
    p->ctype = job.ctype;
    return p;
  }
  std::unique_ptr<Prepared> p = record_compression(read_host, &file, job.limit, job.ctype);
  p->host_path = job.host_path;
  p->stamp = opened;
  if (p->usable && p->out.size() > bytes_given(*p)) p->usable = read_stored(file, *p);
  if (!p->usable) p->out = {};
  return p;
}

namespace {
// One piece of a large file: what to compress, and what came of it.
struct PieceTask {
  dcl::PiecePlan plan;
  dcl::Piece piece;
  int read_error = 0;
  bool changed = false;
  uint32_t check = 0;  // of the bytes of the piece itself
  bool done = false;
};

// What the pieces of one file share with the thread writing it.
struct PieceRun {
  std::string host_path;
  dos::HostStamp stamp;
  uint32_t limit = 0;
  unsigned dict = 4096;
  std::mutex mutex;
  std::condition_variable done;
  bool cancelled = false;
};

// Reads the piece's bytes from its own open of the file and compresses them.
void compress_piece(PieceRun& run, PieceTask& task) {
  const dcl::PiecePlan& plan = task.plan;
  dos::HostFile file;
  dos::HostStamp now;
  if (file.open(run.host_path) != 0 || !file.opened_stamp(now) || !(now == run.stamp)) {
    task.changed = true;
    return;
  }
  std::vector<uint8_t> data(size_t(plan.data_to - plan.data_from));
  if (const int rc = file.seek(uint32_t(plan.data_from)); rc != 0) {
    task.read_error = rc;
    return;
  }
  size_t held = 0;
  while (held < data.size()) {
    uint32_t got = 0;
    const uint32_t want = uint32_t(std::min<size_t>(data.size() - held, 1u << 20));
    if (const int rc = file.read(data.data() + held, want, got); rc != 0) {
      task.read_error = rc;
      return;
    }
    if (got == 0) break;
    held += got;
  }
  if (held < data.size()) {  // shorter than it was when opened
    task.changed = true;
    return;
  }
  const uint64_t start = plan.from.pos;
  const uint64_t end = std::min<uint64_t>(start + CompressAhead::kPieceSize, run.limit);
  task.check = dcl::check_value(data.data() + (start - plan.data_from), size_t(end - start));
  std::vector<uint8_t> work(dcl::kWorkSize);
  (void)dcl::implode_piece(dcl::job_of(plan, data.data(), run.limit, run.dict), task.piece,
                           work.data());
}
}  // namespace

PiecesOutcome CompressAhead::compress_in_pieces(
    const std::string& host_path, const dos::HostStamp& stamp, uint32_t limit, char ctype,
    const std::function<void(const uint8_t*, size_t)>& sink,
    const std::function<void(uint32_t)>& read, const std::function<bool()>& stop) {
  auto run = std::make_shared<PieceRun>();
  run->host_path = host_path;
  run->stamp = stamp;
  run->limit = limit;
  run->dict = dictionary_for(ctype);
  const uint64_t count = (uint64_t(limit) + kPieceSize - 1) / kPieceSize;
  const uint64_t ahead = uint64_t(threads_.size()) * kPiecesPerWorker;
  std::deque<std::shared_ptr<PieceTask>> tasks;
  uint64_t queued = 0;
  auto queue_up_to = [&](uint64_t last) {
    for (; queued < count && queued <= last; ++queued) {
      auto task = std::make_shared<PieceTask>();
      task->plan = dcl::plan_piece(limit, kPieceSize, queued, run->dict);
      tasks.push_back(task);
      run_first([run, task] {
        {
          std::lock_guard<std::mutex> lock(run->mutex);
          if (run->cancelled) {
            task->done = true;
            run->done.notify_all();
            return;
          }
        }
        compress_piece(*run, *task);
        std::lock_guard<std::mutex> lock(run->mutex);
        task->done = true;
        run->done.notify_all();
      });
    }
  };
  PiecesOutcome outcome;
  dcl::PieceJoiner joiner;
  uint32_t covered = 0;  // bytes of the file the joined pieces stand for
  bool stopped = false;
  for (uint64_t k = 0; k < count; ++k) {
    queue_up_to(k + ahead);
    std::shared_ptr<PieceTask> task = tasks.front();
    tasks.pop_front();
    {
      std::unique_lock<std::mutex> lock(run->mutex);
      run->done.wait(lock, [&] { return task->done; });
    }
    if (task->read_error || task->changed) {
      outcome.read_error = task->read_error;
      outcome.changed = task->changed;
      break;
    }
    outcome.check ^= task->check;
    if (!joiner.add(std::move(task->piece))) {
      // The parses never met: this piece again, from where the last stopped.
      PieceTask again;
      again.plan = dcl::plan_rerun(task->plan, joiner.resume_from(), limit, run->dict);
      compress_piece(*run, again);
      if (again.read_error || again.changed) {
        outcome.read_error = again.read_error;
        outcome.changed = again.changed;
        break;
      }
      joiner.add_rerun(std::move(again.piece));
    }
    // The bytes joined so far stand for the pieces before this one.
    const std::vector<uint8_t> bytes = joiner.drain();
    if (!bytes.empty()) sink(bytes.data(), bytes.size());
    if (k > 0) {
      read(kPieceSize);
      covered += kPieceSize;
    }
    if (stop()) {
      stopped = true;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    run->cancelled = true;
  }
  if (outcome.read_error || outcome.changed || stopped) return outcome;
  // The bytes go before the count: what `sink` is given never stands for
  // less of the file than `read` has said.
  const std::vector<uint8_t> last = joiner.finish();
  if (!last.empty()) sink(last.data(), last.size());
  read(limit - covered);
  return outcome;
}

}  // namespace archive
