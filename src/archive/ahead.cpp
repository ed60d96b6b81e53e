#include "archive/ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dcl/dcl.h"

namespace archive {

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

bool Prepared::still_current() const {
  dos::HostStamp now;
  return usable && dos::host_stamp(host_path, now) && now == stamp;
}

CompressAhead::CompressAhead(unsigned workers) {
  if (workers < 2) return;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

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
  return uint64_t(size) + size / 8 + size / 256 + 4096;
}

bool CompressAhead::has_room(uint32_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled() && size <= kLargestFile && reserved_ + worst_case(size) <= kMemoryBudget;
}

bool CompressAhead::queued(int32_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.count(index) != 0;
}

void CompressAhead::queue(int32_t index, const std::string& host_path, uint32_t limit, char ctype) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled() || jobs_.count(index)) return;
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

void CompressAhead::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !todo_.empty(); });
      if (ending_) return;
      job = todo_.front();
      todo_.pop_front();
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

// What Zip::zip_compress would do with the file, the kit's calls recorded.
std::unique_ptr<Prepared> CompressAhead::compress(const Job& job) {
  dos::HostFile file;
  dos::HostStamp opened;
  if (file.open(job.host_path) != 0 || !file.stamp(opened)) {
    auto p = std::make_unique<Prepared>();
    p->limit = job.limit;
    p->ctype = job.ctype;
    return p;
  }
  std::unique_ptr<Prepared> p = record_compression(read_host, &file, job.limit, job.ctype);
  p->host_path = job.host_path;
  p->stamp = opened;
  dos::HostStamp after;
  dos::HostStamp named;  // what the path leads to now
  p->usable = p->usable && file.stamp(after) && after == p->stamp &&
              dos::host_stamp(job.host_path, named) && named == p->stamp;
  if (!p->usable) p->out = {};
  return p;
}

}  // namespace archive
