/*
 * Keeps recently read folder listings in a list ordered by use with a hash index beside it, and
 * apart from those a sorted map from DOS paths to folders already found. The index holds list
 * iterators, which stay valid while a node moves to the front, so list and index must change
 * together only when a listing comes or goes. Pins are stored outside the listings and so outlive
 * their eviction. In the path map a folder and everything below it share a key prefix, which is
 * how a whole subtree is forgotten or renamed.
 */
#include "dos/drive_cache.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace dos {

ListingCache::Entry ListingCache::find(const std::string& host) {
  auto at = by_host_.find(host);
  return at == by_host_.end() ? listings_.end() : at->second;
}

void ListingCache::erase(Entry it) {
  // The index entry goes first, as its key is read from the node that the next line destroys.
  by_host_.erase(it->host);
  listings_.erase(it);
}

void ListingCache::drop(const std::string& host) {
  Entry it = find(host);
  if (it != listings_.end()) erase(it);
}

Listing& ListingCache::use(Entry it) {
  listings_.splice(listings_.begin(), listings_, it);
  return listings_.front();
}

Listing& ListingCache::add(Listing listing) {
  // An older listing of the same folder must go first, or two nodes would compete for one index
  // key.
  drop(listing.host);
  listings_.push_front(std::move(listing));
  by_host_[listings_.front().host] = listings_.begin();
  size_t names = 0;
  for (const Listing& l : listings_) names += l.names.entries().size() + l.names.left_out();
  // The newest listing stays even when it alone is over the limit: with room for 200000 names, a
  // folder of 250000 pushes out the others and remains.
  while (listings_.size() > 1 && (listings_.size() > most_folders_ || names > most_names_)) {
    const Listing& last = listings_.back();
    // Subtracted before the erase, since `last` refers into the node.
    names -= last.names.entries().size() + last.names.left_out();
    erase(std::prev(listings_.end()));
  }
  return listings_.front();
}

bool ListingCache::stamped(const Listing& l, const struct stat& st) {
  return l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         l.ino == st.st_ino;
}

void ListingCache::pin(const std::string& folder, const std::string& host, const std::string& dos) {
  pins_[folder][host] = dos;
}

void ListingCache::unpin(const std::string& folder, const std::string& host) {
  auto it = pins_.find(folder);
  if (it == pins_.end()) return;
  it->second.erase(host);
  if (it->second.empty()) pins_.erase(it);
}

std::map<std::string, std::string> ListingCache::pins_of(const std::string& folder) const {
  auto it = pins_.find(folder);
  return it == pins_.end() ? std::map<std::string, std::string>() : it->second;
}

std::string KnownFolders::key(const std::vector<std::string>& comps, size_t n) {
  std::string key;
  for (size_t i = 0; i < n; ++i) key += (i ? "\\" : "") + comps[i];
  return key;
}

KnownFolder* KnownFolders::find(const std::string& key) {
  auto it = folders_.find(key);
  return it == folders_.end() ? nullptr : &it->second;
}

void KnownFolders::remember(const std::string& key, const std::string& host, const struct stat& st,
                            std::vector<FolderStamp> named_by) {
  // At the limit the whole map is emptied, so a pointer from an earlier find() must not be used
  // after this call.
  if (folders_.size() >= kKnownFolders) folders_.clear();
  folders_[key] = KnownFolder{host, st.st_dev, st.st_ino, std::move(named_by)};
}

// The character after the prefix decides: "TREE\D010" is below "TREE", "TREE2" is not.
bool KnownFolders::at_or_below(const std::string& key, const std::string& top) {
  return key.compare(0, top.size(), top) == 0 &&
         (key.size() == top.size() || key[top.size()] == '\\');
}

void KnownFolders::forget(std::string top) {
  // A sibling such as "TREE-2" sorts between "TREE" and "TREE\D010", so it is stepped over and
  // does not end the loop.
  for (auto it = folders_.lower_bound(top); it != folders_.end() && it->first.starts_with(top);)
    it = at_or_below(it->first, top) ? folders_.erase(it) : std::next(it);
}

void KnownFolders::move(const std::string& from, const std::string& to,
                        const std::string& to_host) {
  forget(to);
  auto top = folders_.find(from);
  // Without the folder's own entry its old host path is unknown, so the paths below it cannot be
  // rewritten and are forgotten.
  if (top == folders_.end()) return forget(from);
  const std::string from_host = top->second.host;
  // Renamed entries wait here: going from "A" to "AB", the new key would land in the range still
  // being walked.
  std::vector<std::pair<std::string, KnownFolder>> moved;
  for (auto it = folders_.lower_bound(from); it != folders_.end() && it->first.starts_with(from);) {
    if (!at_or_below(it->first, from)) {
      ++it;
      continue;
    }
    KnownFolder k = it->second;
    // With "/r/OLD" renamed to "/r/NEW", "/r/OLD/SUB" keeps its tail and becomes "/r/NEW/SUB".
    k.host = to_host + k.host.substr(from_host.size());
    for (FolderStamp& f : k.named_by)
      if (f.host.starts_with(from_host) &&
          (f.host.size() == from_host.size() || f.host[from_host.size()] == '/'))
        f.host = to_host + f.host.substr(from_host.size());
    moved.emplace_back(to + it->first.substr(from.size()), std::move(k));
    it = folders_.erase(it);
  }
  for (auto& [key, k] : moved) folders_[key] = std::move(k);
}

}  // namespace dos
