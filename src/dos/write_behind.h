// Writing whole new files behind the program's back: worker threads create
// each file beside its place under a work name, write it, give it its stamp
// and attributes and rename it into place, while the program goes on with
// the next one. The drive that owns the queue keeps its own picture of the
// folders up to date at once and waits for a file's work before anything
// else looks at that file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dos/store_request.h"

namespace dos {

// One file to write: the work name is "BRIMRSnn.$$$" in the same folder,
// the first nn from `serial` on that is free.
struct WholeFile {
  std::string folder;    // host folder
  std::string name;      // DOS name in the folder (upper case)
  std::string host;      // host path it takes, in the folder
  std::string caller;    // the path the program gave, for its reports
  bool replace = false;  // takes the place of the file there (else: none may be there)
  std::vector<uint8_t> bytes;
  std::function<StorePrepared(std::vector<uint8_t>& bytes)> prepare;
  size_t budget = 0;  // what it counts for in the budget
  int64_t mtime = 0;
  uint8_t attrib = 0;  // read-only, hidden, system as stored; archive is always set
  unsigned serial = 0;
  bool short_write = false;             // (tests) stop halfway, as on a full disk
  HostAttributes kept{};                // owner, exact time and ...
  std::optional<uint32_t> kept_mode{};  // ... permission bits to give it
};

class WriteBehind {
 public:
  WriteBehind(unsigned workers, size_t byte_budget);
  ~WriteBehind();  // finishes every file first
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues the file, after waiting while the bytes queued are over budget.
  void submit(WholeFile file);
  // Bytes queued or being written.
  size_t bytes_queued() const;

  bool folder_busy(const std::string& folder) const;
  // Waits until the file (by its host path), every file of the folder, or
  // every file, is done.
  void wait_for(const std::string& host);
  void wait_for_folder(const std::string& folder);
  void wait_for_all();

  // Folders where a file failed since the last call.
  std::set<std::string> take_failed_folders();
  void take_failures(std::vector<StoreFailure>& out);

 private:
  void work();
  // Stores the first queued file (the lock is let go meanwhile) and its outcome.
  void store_next(std::unique_lock<std::mutex>& lock);
  // With no worker thread to be had: the caller stores every queued file.
  void store_here(std::unique_lock<std::mutex>& lock);
  static std::optional<StoreFailure> store(WholeFile& f);
  bool file_busy(const std::string& folder, const std::string& host) const;
  void look_out(std::unique_lock<std::mutex>& lock);
  static constexpr std::chrono::microseconds kLookOut{200};

  mutable std::mutex mu_;
  std::condition_variable queued_;  // for the workers: a file is queued, or stop
  std::condition_variable done_;    // for the waiters: a file is done
  std::deque<WholeFile> queue_;
  std::multimap<std::string, std::string> busy_;  // folder -> host paths queued or being written
  std::set<std::string> failed_folders_;          // since last asked
  std::vector<StoreFailure> failures_;
  size_t bytes_ = 0;
  size_t budget_;
  unsigned wanted_workers_;
  bool stopping_ = false;
  unsigned sleeping_ = 0;                  // workers asleep until a file comes
  unsigned looking_ = 0;                   // workers looking out for the next file
  std::atomic<size_t> queued_files_{0};    // queue_.size(), for those to watch
  std::atomic<bool> failed_since_{false};  // failures or failed folders not yet taken
  std::vector<std::thread> workers_;
};

}  // namespace dos
