// The DOS names of the entries of one host folder (the rule is in
// src/dos/host_names.h): built from all host names at once, and kept up to
// date name by name as the drive adds and removes entries, with the same
// result as naming the whole folder again.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dos {

class FolderNames {
 public:
  FolderNames() = default;
  // Names every showable host name of a folder: 8.3 names first (upper-case
  // spelling, then lower case, then byte order), then every other name, in
  // byte order, its first alias that is still free.
  explicit FolderNames(std::vector<std::string> hosts);

  // The host name that shows as `dos` ("" when none does).
  const std::string* host_of(const std::string& dos) const;
  // DOS name -> host name, in DOS name order.
  const std::map<std::string, std::string>& entries() const { return entries_; }
  // Showable host names no alias was free for.
  size_t left_out() const { return left_out_.size(); }

  // A new host name in the folder.
  void add(const std::string& host);
  // The host name that showed as `dos` has gone; false (nothing changed)
  // when `dos` did not show it.
  bool remove(const std::string& dos, const std::string& host);

 private:
  void assign(std::vector<std::string> hosts);
  void assign_again(const std::string* extra);
  bool add_in_place(const std::string& host);
  bool wanted_by_others(const std::string& dos) const;

  std::map<std::string, std::string> entries_;
  std::set<std::string> aliased_;      // DOS names that are aliases of their host names
  std::vector<std::string> left_out_;  // sorted
};

}  // namespace dos
