// The Dos services for host names of fixed drives.
#include <filesystem>

#include "dos/dos.h"
#include "dos/host_names.h"
#include "dos/open_file.h"

namespace dos {

int Dos::host_names(const std::string& path, std::vector<std::string>& names) {
  // Cleared before the lookup, so a path that cannot be located leaves no names from an earlier
  // call.
  names.clear();
  Located at;
  if (int rc = locate_folder(path, at)) return rc;
  return at.drive->host_names(at.dir, names);
}

int Dos::create_new_named(const std::string& path, const std::string& host, uint8_t attrib,
                          int& handle) {
  return open_or_create(path, Opening::CreateNew, attrib, OpenMode::ReadWrite, handle, true, host);
}

// A folder that cannot be located also gives 0, so 0 alone does not prove that the folder exists.
uint32_t Dos::unshown_names(const std::string& dir) {
  Located at;
  return locate_folder(dir, at) == 0 ? at.drive->unshown_names(at.dir) : 0;
}

// Each candidate is looked up through host_names and accepted only if the last component's host
// name equals `host`. `prefix` must therefore end in a backslash; an empty result means no
// candidate matched.
std::string Dos::dos_name_of_host(const std::string& prefix, const std::string& host) {
  if (!valid_host_component(host)) return {};
  std::vector<std::string> names;
  auto named = [&](const std::string& candidate) {
    return !candidate.empty() && host_names(prefix + candidate, names) == 0 && !names.empty() &&
           names.back() == host;
  };
  if (const std::string s = short_dos_name(host); named(s)) return s;
  const AliasMaker aliases(host);
  for (unsigned k = 0; k < kAliasAttempts; ++k)
    if (const std::string alias = aliases.alias(k); named(alias)) return alias;
  return {};
}

std::string Dos::dos_path_of_host(const std::string& host_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = host_dir.empty() ? fs::path() : fs::canonical(host_dir, ec);
  if (ec || dir.empty()) return {};
  // The drive whose root holds the folder most closely.
  char letter = 0;
  fs::path rel;
  size_t best = 0;
  for (auto& [l, d] : drives_) {
    if (d->removable() || d->host_root().empty()) continue;
    const fs::path root = fs::canonical(d->host_root(), ec);
    if (ec) continue;
    // A first component of ".." means the folder lies outside this root; "." means it is the root
    // itself.
    const fs::path r = dir.lexically_relative(root);
    if (r.empty() || *r.begin() == "..") continue;
    // Roots that get here all contain the folder, so the longer path is the deeper one: for
    // /srv/games/a, /srv/games beats /srv and leaves "a".
    if (letter && root.native().size() <= best) continue;
    letter = l;
    rel = r;
    best = root.native().size();
  }
  if (!letter) return {};
  std::string path = std::string(1, letter) + ":";
  for (const fs::path& comp : rel) {
    if (comp == ".") continue;
    // The parent is already in DOS form here, so components must be translated from the root down.
    const std::string name = dos_name_of_host(path + "\\", comp.string());
    if (name.empty()) return {};
    path += "\\" + name;
  }
  return path.size() == 2 ? path + "\\" : path;
}

uint32_t Dos::links_left_out(const std::string& dir) {
  Located at;
  return locate_folder(dir, at) == 0 ? at.drive->links_left_out(at.dir) : 0;
}

}  // namespace dos
