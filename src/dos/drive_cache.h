// What a fixed drive keeps of its host folders between calls: the listings
// of the folders used last, and the folders found by earlier walks, so
// that a path needs one check of its deepest known folder in place of a
// look-up per component.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/folder_names.h"

namespace dos {

// A host folder's names as DOS shows them, and the folder's mtime and inode
// when they were read.
struct Listing {
  std::string host;
  timespec mtime{};
  ino_t ino = 0;
  FolderNames names;
  uint32_t unshowable = 0;  // files and folders whose host names cannot be shown
  uint32_t links = 0;       // symbolic links, never shown
  // Set by a disk reset: the next look at it must be a fresh one.
  bool fresh_look_wanted = false;
  // The folder's FolderWatch generation and lineage when it was read (or
  // the drive last changed it): while both hold, the listing is current
  // with no look at the folder. 0: not watched.
  uint64_t watched = 0;
  uint64_t lineage = 0;
  uint32_t unshown() const { return unshowable + uint32_t(names.left_out()); }
};

// The listings of the folders used last, most recently used first.
class ListingCache {
 public:
  using Entry = std::list<Listing>::iterator;
  // Enough folders for an archive run's look-ahead (hundreds of files
  // ahead of the one being written) and the run itself, within a bound on
  // the names they hold together.
  static constexpr size_t kCachedListings = 256;
  static constexpr size_t kCachedNames = 200000;
  explicit ListingCache(size_t most_folders = kCachedListings, size_t most_names = kCachedNames)
      : most_folders_(most_folders), most_names_(most_names) {}

  Entry find(const std::string& host);
  Entry end() { return listings_.end(); }
  bool holds(const std::string& host) { return by_host_.count(host) != 0; }
  void erase(Entry it);
  void drop(const std::string& host);
  void clear() {
    listings_.clear();
    by_host_.clear();
  }
  void want_fresh_looks() {
    for (Listing& l : listings_) l.fresh_look_wanted = true;
  }
  // The entry, now the most recently used.
  Listing& use(Entry it);
  // A listing just read, first; those used longest ago go while the cache
  // holds too many folders or names.
  Listing& add(Listing listing);
  Listing& newest() { return listings_.front(); }
  // True when the listing was read from the folder as `st` shows it now.
  static bool stamped(const Listing& listing, const struct stat& st);

  // Host names the drive made to show under a later alias (FolderNames::pin),
  // by host folder: kept for the folder's next reading, past the listing.
  void pin(const std::string& folder, const std::string& host, const std::string& dos);
  void unpin(const std::string& folder, const std::string& host);
  void unpin_all(const std::string& folder) { pins_.erase(folder); }
  std::map<std::string, std::string> pins_of(const std::string& folder) const;

 private:
  size_t most_folders_, most_names_;
  std::list<Listing> listings_;
  std::unordered_map<std::string, Entry> by_host_;  // a listing's host folder is never changed
  std::map<std::string, std::map<std::string, std::string>> pins_;
};

// A folder as it was when its listing gave one component of a known
// folder's path (a name that is not the component's own upper-case host
// name): while it is unchanged, so is what that component names.
struct FolderStamp {
  std::string host;
  ino_t ino = 0;
  timespec mtime{};
  uint64_t watched = 0;  // the FolderWatch generation it holds for (0: not watched)
  bool holds(const struct stat& st) const {
    return st.st_ino == ino && st.st_mtim.tv_sec == mtime.tv_sec &&
           st.st_mtim.tv_nsec == mtime.tv_nsec;
  }
};

// A folder found by an earlier walk, the directory it was then, and the
// folders whose listings gave the components of its path.
struct KnownFolder {
  std::string host;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<FolderStamp> named_by;
  // The FolderWatch lineage the folder was last seen under (0: none): while
  // it holds, the path still leads to this folder with no look.
  uint64_t lineage = 0;
};

// The known folders by upper-case DOS path below the root ("TREE\D010").
class KnownFolders {
 public:
  // The key of the folder the first n components name.
  static std::string key(const std::vector<std::string>& comps, size_t n);
  KnownFolder* find(const std::string& key);
  void remember(const std::string& key, const std::string& host, const struct stat& st,
                std::vector<FolderStamp> named_by = {});
  // The folder and every folder below it (by value: `top` may be the key of
  // an entry it erases).
  void forget(std::string top);
  // The drive renamed the folder `from` to `to` (host path `to_host`): the
  // folders below it keep their inodes under the new names.
  void move(const std::string& from, const std::string& to, const std::string& to_host);
  void clear() { folders_.clear(); }

 private:
  static constexpr size_t kKnownFolders = 4096;
  static bool at_or_below(const std::string& key, const std::string& top);
  std::map<std::string, KnownFolder> folders_;
};

}  // namespace dos
