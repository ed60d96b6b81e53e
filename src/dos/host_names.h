// How host names of a fixed drive show as DOS names. A host name that is an
// 8.3 name keeps it, upper-cased; every other name shows under an alias
// computed from the host name alone (so it is the same in every run): the
// first letters of the name, "~", characters derived from the whole name and
// the first three characters of its extension, for example LONGF~K2.TXT.
// When two host names of one folder would share a DOS name, the later ones
// (in byte order) take the next alias of their sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// Aliases a host name may take, in order; a folder that needs more for one
// name leaves that name out.
inline constexpr unsigned kAliasAttempts = 128;
// The longest host name a component may have (bytes).
inline constexpr size_t kMaxHostName = 255;

// True when the name can be shown at all: valid UTF-8 with no control
// characters, not empty, not "." or "..".
bool showable_host_name(const std::string& host);
// True for a host name usable as one path component: showable, no "/" and
// at most 255 bytes.
bool valid_host_component(const std::string& host);
// The upper-case 8.3 name a host name already is ("" when it is none, or
// names a DOS device).
std::string short_dos_name(const std::string& host);
// Alias number `attempt` (0 first) of a host name.
std::string dos_alias(const std::string& host, unsigned attempt);

// The aliases of one host name, attempt after attempt: what every attempt
// shares (its letters, its extension, the hash of the name) is worked out
// once. alias(k) == dos_alias(host, k).
class AliasMaker {
 public:
  explicit AliasMaker(const std::string& host);
  std::string alias(unsigned attempt) const;

 private:
  std::string stem_, ext_;  // the letters an alias may use, upper case
  uint32_t hash_ = 0;       // of the name, before the attempt goes in
};
// The DOS name a host name shows under when nothing else in its folder
// competes for it.
std::string first_dos_name(const std::string& host);
// True when the host name is a valid component that shows as `dos`: its
// 8.3 form or one of its aliases.
bool host_name_gives(const std::string& host, const std::string& dos);
// The components of `host`, a host path on the drive whose root is at
// `root`, below that root; false when it does not lie below it.
bool host_components(const std::string& root, const std::string& host,
                     std::vector<std::string>& out);

}  // namespace dos
