// The DOS names of the entries of one host folder (the rule is in
// src/dos/host_names.h): built from all host names at once, and kept up to
// date name by name as the drive adds and removes entries, with the same
// result as naming the whole folder again. A host name may be pinned to one
// of its later aliases (a restore brings a file back under the alias it was
// archived under, before the names that pushed it there are back): while
// that alias is free it keeps it, and the others are named around it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dos {

class FolderNames {
 public:
  FolderNames() = default;
  // Names every showable host name of a folder: 8.3 names first (upper-case
  // spelling, then lower case, then byte order), then every other name, in
  // byte order, its first alias that is still free.
  explicit FolderNames(std::vector<std::string> hosts,
                       std::map<std::string, std::string> pins = {});

  // The host name that shows as `dos` ("" when none does).
  const std::string* host_of(const std::string& dos) const;
  // The DOS name `host` shows as (null when none).
  const std::string* dos_of(const std::string& host) const;
  // DOS name -> host name, in DOS name order.
  const std::map<std::string, std::string>& entries() const { return entries_; }
  // Showable host names no alias was free for.
  size_t left_out() const { return left_out_.size(); }

  // A new host name in the folder.
  void add(const std::string& host);
  // From now on `host` keeps the alias `dos` whenever it is free; for the
  // folder's later changes and its next naming (`host` need not be in it
  // yet; its removal ends the pin). A name that is not one of its later
  // aliases is not pinned.
  void pin(const std::string& host, const std::string& dos);
  void unpin(const std::string& host);
  static bool pinnable(const std::string& host, const std::string& dos);
  const std::map<std::string, std::string>& pins() const { return pins_; }

  // The host name that showed as `dos` has gone; false (nothing changed)
  // when `dos` did not show it.
  bool remove(const std::string& dos, const std::string& host);

 private:
  void assign(std::vector<std::string> hosts);
  bool give(const std::string& dos, const std::string& host);
  void assign_again(const std::string* extra);
  bool add_in_place(const std::string& host);
  bool take_pinned(const std::string& host);
  bool pinned_at(const std::string& host, const std::string& dos) const;
  bool wanted_by_others(const std::string& dos) const;
  void take_alias(const std::string& alias, const std::string& host);
  void give_up_alias(const std::string& alias, const std::string& host);
  void count_wants(const std::string& alias, const std::string& host, int by);
  void count_tried(const std::string& host, const std::vector<std::string>& tried, int by);
  void count(std::unordered_map<std::string, unsigned>& counts, const std::string& dos, int by);

  std::map<std::string, std::string> entries_;
  std::unordered_map<std::string, std::string> shown_as_;  // host name -> its entry's DOS name
  std::set<std::string> aliased_;            // DOS names that are aliases of their host names
  std::vector<std::string> left_out_;        // sorted
  std::map<std::string, std::string> pins_;  // host name -> the alias it keeps
  // DOS names an aliased host name would rather have (its 8.3 form, the
  // aliases before its own), and the aliases pins keep, each with the
  // number of host names that want it: what a removal frees is looked up
  // here, not worked out again for every aliased name.
  std::unordered_map<std::string, unsigned> wanted_;
  std::unordered_map<std::string, unsigned> pinned_;
};

}  // namespace dos
