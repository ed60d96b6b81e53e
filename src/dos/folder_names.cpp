#include "dos/folder_names.h"

#include <algorithm>
#include <unordered_set>

#include "dos/host_names.h"

namespace dos {
namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

FolderNames::FolderNames(std::vector<std::string> hosts, std::map<std::string, std::string> pins)
    : pins_(std::move(pins)) {
  for (const auto& [host, dos] : pins_) count(pinned_, dos, 1);
  assign(std::move(hosts));
}

void FolderNames::count(std::unordered_map<std::string, unsigned>& counts, const std::string& dos,
                        int by) {
  if (by > 0) {
    ++counts[dos];
    return;
  }
  auto it = counts.find(dos);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}

// The names `host` passed on its way to `alias`, and its own 8.3 form.
void FolderNames::count_wants(const std::string& alias, const std::string& host, int by) {
  std::vector<std::string> tried;
  const AliasMaker aliases(host);
  for (unsigned k = 0; k < kAliasAttempts; ++k) {
    std::string a = aliases.alias(k);
    if (a == alias) break;
    tried.push_back(std::move(a));
  }
  count_tried(host, tried, by);
}

// `host`'s own 8.3 form and the aliases it `tried` before the one it holds.
void FolderNames::count_tried(const std::string& host, const std::vector<std::string>& tried,
                              int by) {
  if (const std::string s = short_dos_name(host); !s.empty()) count(wanted_, s, by);
  for (const std::string& a : tried) count(wanted_, a, by);
}

void FolderNames::take_alias(const std::string& alias, const std::string& host) {
  if (aliased_.insert(alias).second) count_wants(alias, host, 1);
}

void FolderNames::give_up_alias(const std::string& alias, const std::string& host) {
  if (aliased_.erase(alias)) count_wants(alias, host, -1);
}

bool FolderNames::pinnable(const std::string& host, const std::string& dos) {
  return short_dos_name(host).empty() && dos != dos_alias(host, 0) && host_name_gives(host, dos);
}

void FolderNames::pin(const std::string& host, const std::string& dos) {
  if (!pinnable(host, dos)) return;
  unpin(host);
  pins_.emplace(host, dos);
  count(pinned_, dos, 1);
}

void FolderNames::unpin(const std::string& host) {
  auto it = pins_.find(host);
  if (it == pins_.end()) return;
  count(pinned_, it->second, -1);
  pins_.erase(it);
}

bool FolderNames::pinned_at(const std::string& host, const std::string& dos) const {
  auto pin = pins_.find(host);
  return pin != pins_.end() && pin->second == dos;
}

// The host name's pinned alias, when it has one and that is free.
bool FolderNames::take_pinned(const std::string& host) {
  auto pin = pins_.find(host);
  if (pin == pins_.end() || !give(pin->second, host)) return false;
  take_alias(pin->second, host);
  return true;
}

void FolderNames::assign(std::vector<std::string> hosts) {
  entries_.clear();
  shown_as_.clear();
  aliased_.clear();
  wanted_.clear();
  left_out_.clear();
  std::sort(hosts.begin(), hosts.end());
  struct Short {
    std::string dos, host;
  };
  std::vector<Short> short_names;
  std::vector<std::string> aliased;
  for (std::string& h : hosts) {
    std::string s = short_dos_name(h);
    if (s.empty())
      aliased.push_back(std::move(h));
    else
      short_names.push_back({std::move(s), std::move(h)});
  }
  auto rank = [](const Short& e) { return e.host == e.dos ? 0 : e.host == lower(e.dos) ? 1 : 2; };
  std::stable_sort(short_names.begin(), short_names.end(), [&](const Short& a, const Short& b) {
    if (a.dos != b.dos) return a.dos < b.dos;
    return rank(a) < rank(b);
  });
  for (Short& e : short_names)
    if (!give(e.dos, e.host)) aliased.push_back(std::move(e.host));
  std::sort(aliased.begin(), aliased.end());
  // Pinned names first: the others take the aliases left over.
  if (!pins_.empty()) std::erase_if(aliased, [&](const std::string& h) { return take_pinned(h); });
  // The aliases each name tried on its way are counted as they are tried,
  // not worked out a second time. In a folder of like names most attempts
  // meet a name already given: those are found in a hash of them.
  std::unordered_set<std::string> taken;
  taken.reserve(entries_.size() + aliased.size());
  for (const auto& [dos, host] : entries_) taken.insert(dos);
  std::vector<std::string> tried;
  for (std::string& h : aliased) {
    tried.clear();
    bool placed = false;
    const AliasMaker aliases(h);
    for (unsigned k = 0; k < kAliasAttempts && !placed; ++k) {
      std::string alias = aliases.alias(k);
      if (!taken.count(alias) && give(alias, h)) {
        placed = true;
        taken.insert(alias);
        if (aliased_.insert(alias).second) count_tried(h, tried, 1);
      } else {
        tried.push_back(std::move(alias));
      }
    }
    if (!placed) left_out_.push_back(std::move(h));
  }
}

void FolderNames::assign_again(const std::string* extra) {
  std::vector<std::string> hosts = left_out_;
  for (const auto& [dos, host] : entries_) hosts.push_back(host);
  if (extra) hosts.push_back(*extra);
  assign(std::move(hosts));
}

bool FolderNames::give(const std::string& dos, const std::string& host) {
  if (!entries_.try_emplace(dos, host).second) return false;  // nothing made when taken
  shown_as_[host] = dos;
  return true;
}

const std::string* FolderNames::dos_of(const std::string& host) const {
  auto it = shown_as_.find(host);
  return it == shown_as_.end() ? nullptr : &it->second;
}

const std::string* FolderNames::host_of(const std::string& dos) const {
  auto it = entries_.find(dos);
  return it == entries_.end() ? nullptr : &it->second;
}

void FolderNames::add(const std::string& host) {
  if (!add_in_place(host)) assign_again(&host);
}

// The new name takes a DOS name nobody else holds and nobody else would
// take first: the names already given stay as they are.
bool FolderNames::add_in_place(const std::string& host) {
  const std::string s = short_dos_name(host);
  if (!s.empty()) {
    if (entries_.count(s)) return false;  // the spellings decide who keeps it
    give(s, host);
    return true;
  }
  if (auto pin = pins_.find(host); pin != pins_.end()) {
    auto holder = entries_.find(pin->second);
    if (holder == entries_.end()) return take_pinned(host);
    // A holder not pinned there itself gives the alias up.
    if (pins_.count(holder->second) == 0 && aliased_.count(pin->second)) return false;
  }
  const AliasMaker aliases(host);
  for (unsigned k = 0; k < kAliasAttempts; ++k) {
    std::string alias = aliases.alias(k);
    auto it = entries_.find(alias);
    if (it == entries_.end()) {
      give(alias, host);
      take_alias(alias, host);
      return true;
    }
    // An alias holder later in byte order gives the alias up to this name,
    // unless it is pinned there.
    if (aliased_.count(alias) && it->second > host && !pinned_at(it->second, alias)) return false;
  }
  left_out_.insert(std::upper_bound(left_out_.begin(), left_out_.end(), host), host);
  return true;
}

bool FolderNames::remove(const std::string& dos_name, const std::string& host) {
  const std::string dos = dos_name;  // the caller's string may live in an entry
  auto out = std::lower_bound(left_out_.begin(), left_out_.end(), host);
  if (out != left_out_.end() && *out == host) {
    left_out_.erase(out);
    unpin(host);
    return true;
  }
  auto it = entries_.find(dos);
  if (it == entries_.end() || it->second != host) return false;
  shown_as_.erase(host);
  entries_.erase(it);
  give_up_alias(dos, host);
  unpin(host);
  if (wanted_by_others(dos)) assign_again(nullptr);
  return true;
}

// True when a name freed by a removal would go to another host name: one
// left without a name, a pinned one, another spelling of it, or a name
// that passed it on its way to a later alias.
bool FolderNames::wanted_by_others(const std::string& dos) const {
  return !left_out_.empty() || pinned_.count(dos) != 0 || wanted_.count(dos) != 0;
}

}  // namespace dos
