/*
 * Turns host names into DOS names and tells whether a host name can give a certain DOS name.
 * first_dos_name keeps a name that is already 8.3 and otherwise takes alias 0. AliasMaker reduces
 * the name once to stem, extension and hash, and alias() then joins these for a given attempt.
 * host_name_gives goes the other way by computing the candidate aliases again and comparing, so
 * the alias rules must stay the same for both.
 */
#include "dos/host_names.h"

#include <cstdint>

#include "base/text.h"
#include "dos/names_83.h"

namespace dos {
namespace {

bool alias_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p)
    if (c == static_cast<unsigned char>(*p)) return true;
  return false;
}

// The characters of `part` an alias may use, upper case, at most `limit`.
std::string alias_letters(const std::string& part, size_t limit) {
  std::string out;
  for (unsigned char c : part) {
    // The limit counts kept characters, not those read: "a b c d" with limit 3 gives "ABC". Bytes
    // of non-ASCII characters are dropped.
    if (out.size() >= limit) break;
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (alias_char(c)) out += char(c);
  }
  return out;
}

// FNV-1a over the name and then the attempt number: fixed for all time,
// since catalogues name files by their aliases.
uint32_t fnv_mix(uint32_t h, unsigned char c) { return (h ^ c) * 16777619u; }
uint32_t name_hash_start(const std::string& host) {
  uint32_t h = 2166136261u;
  for (unsigned char c : host) h = fnv_mix(h, c);
  return h;
}
uint32_t name_hash(uint32_t start, unsigned attempt) {
  uint32_t h = start;
  // The attempt goes in as four bytes, lowest first, so the result does not depend on the
  // machine's byte order.
  for (int i = 0; i < 4; ++i) h = fnv_mix(h, static_cast<unsigned char>(attempt >> (8 * i)));
  return h;
}

}  // namespace

bool showable_host_name(const std::string& host) {
  if (host.empty() || host == "." || host == "..") return false;
  size_t i = 0;
  while (i < host.size()) {
    const auto c = static_cast<unsigned char>(host[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // Refuses stray continuation bytes (length 0), lead bytes that no valid sequence starts with,
    // and a sequence cut off by the end of the name.
    if (len == 0 || c > 0xF4 || c == 0xC0 || c == 0xC1 || i + len > host.size()) return false;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. C3 A9 gives 3,
    // then 3 * 64 + 0x29 = 0xE9.
    uint32_t cp = c & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(host[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // The smallest code point for each length; anything below it is an overlong form. Surrogates
    // are refused too.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x80 && cp <= 0x9F) return false;  // C1 control characters
    i += len;
  }
  return true;
}

bool valid_host_component(const std::string& host) {
  return host.size() <= kMaxHostName && host.find('/') == std::string::npos &&
         showable_host_name(host);
}

std::string short_dos_name(const std::string& host) {
  for (unsigned char c : host)
    if (c >= 0x80) return {};
  std::string up = base::upper(host);
  if (!valid_83_name(up) || !device_name(up).empty()) return {};
  return up;
}

std::string dos_alias(const std::string& host, unsigned attempt) {
  return AliasMaker(host).alias(attempt);
}

AliasMaker::AliasMaker(const std::string& host) : hash_(name_hash_start(host)) {
  // Leading dots are not an extension (".profile" is PROFIL~xx).
  size_t start = host.find_first_not_of('.');
  // A name of dots alone leaves an empty body, and alias() then starts with "_".
  if (start == std::string::npos) start = host.size();
  const std::string body = host.substr(start);
  const size_t dot = body.rfind('.');
  const bool has_ext = dot != std::string::npos && dot != 0;
  // The last dot splits the name, and dots left in the stem are dropped: "archive.tar.gz" gives
  // ARCHIVETAR and GZ.
  stem_ = alias_letters(has_ext ? body.substr(0, dot) : body, std::string::npos);
  if (has_ext) ext_ = alias_letters(body.substr(dot + 1), 3);
}

std::string AliasMaker::alias(unsigned attempt) const {
  // Attempts 0 to 31 use two hash characters, 32 to 63 three, and so on. The stem gives way to
  // them: 5 + "~" + 2 or 2 + "~" + 5 both make 8. The attempt must stay below kAliasAttempts.
  const size_t digits = 2 + attempt / 32;  // 2 to 5 characters
  std::string alias = stem_.substr(0, 7 - digits);
  if (alias.empty()) alias.push_back('_');
  alias.push_back('~');
  uint32_t h = name_hash(hash_, attempt);
  // Base 36 digits, lowest first: 75 would give "32".
  for (size_t i = 0; i < digits; ++i) {
    alias.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[h % 36]);
    h /= 36;
  }
  if (!ext_.empty()) alias += "." + ext_;
  return alias;
}

std::string first_dos_name(const std::string& host) {
  std::string s = short_dos_name(host);
  return s.empty() ? dos_alias(host, 0) : s;
}

bool host_name_gives(const std::string& host, const std::string& dos) {
  if (!valid_host_component(host)) return false;
  // No match here does not settle it, since an 8.3 name can also show under an alias.
  if (const std::string s = short_dos_name(host); !s.empty() && s == dos) return true;
  // The characters after "~" tell which 32 attempts can give it.
  const size_t dot = dos.find('.');
  const size_t end = dot == std::string::npos ? dos.size() : dot;
  // The last "~" before the dot is the one alias() added; the stem may hold others, the hash
  // characters none.
  const size_t tilde = end == 0 ? std::string::npos : dos.rfind('~', end - 1);
  if (tilde == std::string::npos) return false;
  const size_t digits = end - tilde - 1;
  if (digits < 2) return false;
  const AliasMaker aliases(host);
  // Two characters mean attempts 0 to 31, three mean 32 to 63. Six or more start at or past
  // kAliasAttempts.
  for (unsigned k = unsigned(digits - 2) * 32; k < kAliasAttempts && k < (digits - 1) * 32; ++k)
    if (aliases.alias(k) == dos) return true;
  return false;
}

bool host_components(const std::string& root, const std::string& host,
                     std::vector<std::string>& out) {
  out.clear();
  if (root.empty() || host.size() < root.size() || host.compare(0, root.size(), root) != 0)
    return false;
  const std::string below = root == "/" ? host.substr(1) : host.substr(root.size());
  // The root must end at a component border: with root /srv/dos, /srv/dosbox leaves "box" and is
  // refused.
  if (!below.empty() && below[0] != '/' && root != "/") return false;
  for (size_t at = below.find_first_not_of('/'); at != std::string::npos;) {
    const size_t end = below.find('/', at);
    out.push_back(below.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? end : end + 1;
  }
  return true;
}

}  // namespace dos
