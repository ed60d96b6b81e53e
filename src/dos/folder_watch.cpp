#include "dos/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace dos {
namespace {
// Entries coming and going, and the folder itself moved or removed.
constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
  if (closing_.joinable()) closing_.join();
}

void FolderWatch::stop() {
  tried_ = true;  // never opened again
  hosts_.clear();
  by_host_.clear();
  ++lineage_;
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  try {
    closing_ = std::thread([fd] { ::close(fd); });
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to be had: closed here
  }
}

bool FolderWatch::open() {
  if (!tried_) {
    tried_ = true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  return fd_ >= 0;
}

void FolderWatch::catch_up() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing more (EAGAIN)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->mask & IN_Q_OVERFLOW) {
        // Changes were lost: nothing watched is known to hold.
        for (auto& [host, w] : by_host_) w.generation = next_generation_++;
        ++lineage_;
      } else {
        changed(e->wd, e->mask);
      }
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
}

void FolderWatch::changed(int wd, uint32_t mask) {
  auto it = hosts_.find(wd);
  if (it == hosts_.end()) return;
  const bool gone = (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
  // A folder made takes a name no path used: only one removed or moved
  // can make a path lead elsewhere.
  if (gone || ((mask & IN_ISDIR) && (mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))) ++lineage_;
  if (gone) {
    // The path may lead to another folder now: it is watched afresh when asked.
    by_host_.erase(it->second);
    if (fd_ >= 0) ::inotify_rm_watch(fd_, wd);
    hosts_.erase(it);
    return;
  }
  by_host_[it->second].generation = next_generation_++;
}

uint64_t FolderWatch::watch(const std::string& host) {
  if (auto it = by_host_.find(host); it != by_host_.end()) return it->second.generation;
  if (by_host_.size() >= kMostWatched || !open()) return 0;
  const int wd = ::inotify_add_watch(fd_, host.c_str(), kChanges);
  if (wd < 0) return 0;
  // One folder under two paths (a bind mount) shares its
  // watch: the newer path is the one told.
  if (auto old = hosts_.find(wd); old != hosts_.end() && old->second != host)
    by_host_.erase(old->second);
  hosts_[wd] = host;
  const uint64_t generation = next_generation_++;
  by_host_[host] = Watched{wd, generation};
  return generation;
}

uint64_t FolderWatch::generation(const std::string& host) const {
  auto it = by_host_.find(host);
  return it == by_host_.end() ? 0 : it->second.generation;
}

uint64_t FolderWatch::watch_lineage(const std::string& host) {
  if (host.empty() || host[0] != '/' || watch("/") == 0) return 0;
  for (size_t end = host.find('/', 1); end != std::string::npos; end = host.find('/', end + 1))
    if (watch(host.substr(0, end)) == 0) return 0;
  if (host.size() > 1 && watch(host) == 0) return 0;
  catch_up();
  return lineage_;
}

bool FolderWatch::unchanged(const std::string& host, uint64_t generation) const {
  auto it = by_host_.find(host);
  return generation != 0 && it != by_host_.end() && it->second.generation == generation;
}

}  // namespace dos
