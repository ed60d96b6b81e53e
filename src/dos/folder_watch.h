// Changes to host folders told by the kernel (inotify): a fact about a
// folder, taken while the folder is watched, holds until a change of its
// entries or of the folder itself is told, with no look at the folder.
// Where no watch can be had, callers look at the folder instead.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>

namespace dos {

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Takes in every change told so far.
  void catch_up();
  // Watches `host` from now on: the generation its facts taken now carry
  // (after catch_up), 0 when it cannot be watched.
  uint64_t watch(const std::string& host);
  // True while no change of `host` was told since `generation` (after catch_up).
  bool unchanged(const std::string& host, uint64_t generation) const;
  // The generation of `host` now, 0 when it is not watched.
  uint64_t generation(const std::string& host) const;

  // A path leads where it led while no folder along it was removed, moved
  // or replaced. The lineage counts such changes in every watched folder
  // (a folder entry removed or moved; a watched folder gone; changes lost). watch_lineage() watches
  // `host` and every folder above it and returns the lineage now (after catch_up), 0 when one
  // cannot be watched: while lineage() still returns it, `host` is the folder it was.
  uint64_t watch_lineage(const std::string& host);
  uint64_t lineage() const { return lineage_; }

  // Watches nothing from now on: no fact holds any longer without a look.
  // The kernel lets a watch go only after a grace period of several
  // milliseconds, so the watch is closed on a thread of its own.
  void stop();

 private:
  static constexpr size_t kMostWatched = 8192;
  struct Watched {
    int wd = -1;
    uint64_t generation = 0;
  };
  bool open();
  void changed(int wd, uint32_t mask);

  int fd_ = -1;
  bool tried_ = false;
  std::thread closing_;
  uint64_t next_generation_ = 1;
  uint64_t lineage_ = 1;
  std::unordered_map<int, std::string> hosts_;  // watch -> host folder
  std::unordered_map<std::string, Watched> by_host_;
};

}  // namespace dos
