#include "dos/write_behind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

#include "dos/dos_types.h"
#include "dos/host_ops.h"

namespace dos {
namespace {

StoreFailure failed(const WholeFile& f, StoreFailure::Step step, int error) {
  return StoreFailure{step, error, f.caller};
}

// Opens a new work file beside the file's place: -1 with errno when none can be made.
int open_work_file(const WholeFile& f, std::string& work) {
  for (unsigned n = 0; n < 256; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "BRIMRS%02X.$$$", (f.serial + n) % 256);
    work = f.folder + "/" + name;
    // Made with the bits it will have: a private file is never readable by
    // others, not even while its data goes in.
    const mode_t bits = f.kept_mode ? mode_t(*f.kept_mode & 0666) : 0666;
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// 0, or the errno of a write that failed; a full disk is a short count (DOS
// error 0).
int write_all(int fd, const std::vector<uint8_t>& bytes, bool short_write, int& dos_code) {
  const size_t size = short_write ? bytes.size() / 2 : bytes.size();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      dos_code = e == ENOSPC || e == EFBIG || e == EDQUOT ? 0 : kAccessDenied;
      return e;
    }
    done += size_t(n);
  }
  if (size < bytes.size()) {
    dos_code = 0;
    return ENOSPC;
  }
  return 0;
}

// Hidden and system go into user.DOSATTRIB (with archive), read-only into the
// mode, after the attribute: user attributes need write permission.
bool give_attributes(int fd, uint8_t attrib) {
  if (attrib & (attr::kHidden | attr::kSystem)) {
    const std::string text = dosattrib_text(
        uint8_t((attrib & (attr::kReadOnly | attr::kHidden | attr::kSystem)) | attr::kArchive));
    if (::fsetxattr(fd, kDosAttribXattr, text.data(), text.size(), 0) != 0) return false;
  }
  if (attrib & attr::kReadOnly) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || ::fchmod(fd, st.st_mode & ~mode_t(0222)) != 0) return false;
  }
  return true;
}

int put_in_place(const WholeFile& f, const std::string& work) {
  if (f.replace) return ::rename(work.c_str(), f.host.c_str()) == 0 ? 0 : errno;
  return rename_no_replace(work, f.host);
}

}  // namespace

WriteBehind::WriteBehind(unsigned workers, size_t byte_budget)
    : budget_(byte_budget), wanted_workers_(workers == 0 ? 1 : workers) {}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock lock(mu_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WriteBehind::submit(WholeFile file) {
  std::unique_lock lock(mu_);
  // One file larger than the budget still goes, alone.
  done_.wait(lock, [&] { return bytes_ == 0 || bytes_ + file.budget <= budget_; });
  bytes_ += file.budget;
  busy_.emplace(file.folder, file.host);
  queue_.push_back(std::move(file));
  if (workers_.size() < wanted_workers_ && workers_.size() < queue_.size()) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had (a memory limit): the ones there are go on,
      // and with none the caller stores the file itself.
      wanted_workers_ = unsigned(workers_.size());
    }
  }
  if (workers_.empty()) {
    store_here(lock);
    return;
  }
  queued_files_ = queue_.size();
  // Waking a worker costs the program a system call: a worker that is
  // looking out for files takes this one without.
  const bool wake = looking_ == 0 && sleeping_ != 0;
  lock.unlock();
  if (wake) queued_.notify_one();
}

size_t WriteBehind::bytes_queued() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

bool WriteBehind::folder_busy(const std::string& folder) const {
  std::lock_guard lock(mu_);
  return busy_.count(folder) != 0;
}

bool WriteBehind::file_busy(const std::string& folder, const std::string& host) const {
  auto [from, to] = busy_.equal_range(folder);
  for (auto it = from; it != to; ++it)
    if (it->second == host) return true;
  return false;
}

void WriteBehind::wait_for(const std::string& host) {
  const std::string folder = host.substr(0, std::max<size_t>(host.rfind('/'), 1));
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return !file_busy(folder, host); });
}

void WriteBehind::wait_for_folder(const std::string& folder) {
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return busy_.count(folder) == 0; });
}

void WriteBehind::wait_for_all() {
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return busy_.empty(); });
}

// Both are asked for at nearly every call of the drive: without a failure
// they take no lock.
std::set<std::string> WriteBehind::take_failed_folders() {
  if (!failed_since_) return {};
  std::lock_guard lock(mu_);
  failed_since_ = !failures_.empty();
  return std::exchange(failed_folders_, {});
}

void WriteBehind::take_failures(std::vector<StoreFailure>& out) {
  if (!failed_since_) return;
  std::lock_guard lock(mu_);
  for (StoreFailure& f : failures_) out.push_back(std::move(f));
  failures_.clear();
  failed_since_ = !failed_folders_.empty();
}

void WriteBehind::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (queue_.empty() && !stopping_) look_out(lock);
    if (queue_.empty() && !stopping_) {
      ++sleeping_;
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      --sleeping_;
    }
    if (queue_.empty()) return;  // stopping, and nothing is left
    store_next(lock);
  }
}

void WriteBehind::store_here(std::unique_lock<std::mutex>& lock) {
  while (!queue_.empty()) store_next(lock);
}

void WriteBehind::store_next(std::unique_lock<std::mutex>& lock) {
  WholeFile file = std::move(queue_.front());
  queue_.pop_front();
  queued_files_ = queue_.size();
  lock.unlock();
  std::optional<StoreFailure> result = store(file);
  lock.lock();
  if (result) {
    failures_.push_back(std::move(*result));
    failed_folders_.insert(file.folder);
    failed_since_ = true;
  }
  bytes_ -= file.budget;
  auto [from, to] = busy_.equal_range(file.folder);
  for (auto it = from; it != to; ++it)
    if (it->second == file.host) {
      busy_.erase(it);
      break;
    }
  done_.notify_all();
}

// Files come one after another while a run lasts: a worker keeps looking
// out for the next for a moment before it sleeps, so that queueing one
// seldom has to wake it.
void WriteBehind::look_out(std::unique_lock<std::mutex>& lock) {
  ++looking_;
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kLookOut;
  while (queued_files_ == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  lock.lock();
  --looking_;
}

// The host work for one file: nothing when it is in place.
std::optional<StoreFailure> WriteBehind::store(WholeFile& f) {
  using Step = StoreFailure::Step;
  StorePrepared prepared;
  try {
    if (f.prepare) prepared = f.prepare(f.bytes);
  } catch (const std::bad_alloc&) {
    // No memory to expand it in: this file fails (DOS's "insufficient
    // memory"), the program and the other files go on.
    return failed(f, Step::Create, kInsufficientMemory);
  }
  if (!prepared.write) return failed(f, Step::Prepare, prepared.code);
  std::string work;
  const int fd = open_work_file(f, work);
  if (fd < 0) return failed(f, Step::Create, dos_error_of(errno, kPathNotFound));
  std::optional<StoreFailure> failure;
  int code = 0;
  if (write_all(fd, f.bytes, f.short_write, code) != 0) {
    failure = failed(f, Step::Write, code);
  } else {
    // The exact time when the member keeps one, else the DOS stamp: one
    // call sets it.
    HostAttributes rest = f.kept;
    timespec when{time_t(f.mtime), 0};
    if (rest.mtime_ns) {
      const SecondsAndNanos t = split_nanoseconds(*rest.mtime_ns);
      when = timespec{time_t(t.seconds), long(t.nanos)};
      rest.mtime_ns.reset();
    }
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    if (::futimens(fd, times) != 0)
      failure = failed(f, Step::Stamp, kAccessDenied);
    else if (!give_attributes(fd, f.attrib))
      failure = failed(f, Step::Attributes, kAccessDenied);
    else if (!rest.empty() && give_host_attributes(fd, rest, f.kept_mode) != 0)
      failure = failed(f, Step::Attributes, kAccessDenied);
  }
  if (::close(fd) != 0 && !failure) failure = failed(f, Step::Write, kWriteFault);
  if (!failure) {
    if (const int e = put_in_place(f, work)) failure = failed(f, Step::Place, dos_error_of(e));
  }
  if (failure) {
    ::unlink(work.c_str());  // the file that was there stays
    return failure;
  }
  if (prepared.code != 0) return failed(f, Step::Prepare, prepared.code);
  return std::nullopt;
}

}  // namespace dos
