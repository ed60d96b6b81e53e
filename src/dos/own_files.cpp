// The program's own files known by what they are: a host file is compared
// by device and inode, so that no link, alias or second spelling of a path
// leads a run to archive, remove, stub or restore over it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "dos/dos.h"

namespace dos {
namespace {

using Identity = std::pair<uint64_t, uint64_t>;

bool identity_of(const std::string& host, Identity& out) {
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return false;  // links followed
  out = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return true;
}

bool among(const std::vector<Identity>& set, const Identity& id) {
  return std::find(set.begin(), set.end(), id) != set.end();
}

// The host names of the program's files in its folder.
constexpr const char* kProgramNames[] = {"brim",     "brim-disk",  "brim-dcl", "brim-install",
                                         "BRIM.HLP", "README.1ST", "BRIM.BAT", "BRIM"};

bool program_name(const std::string& name) {
  for (const char* n : kProgramNames)
    if (name == n) return true;
  return false;
}

std::string folder_of(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, std::max<size_t>(slash, 1));
}

// The host path as the file system names it, so that links and ".."
// cannot hide a diskette box from the comparison.
std::string canonical_host_path(const std::string& host) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(host, ec);
  return ec ? host : p.string();
}

bool inside(const std::string& host, const std::string& place) {
  return host == place ||
         (host.size() > place.size() && host.compare(0, place.size(), place) == 0 &&
          (place.back() == '/' || host[place.size()] == '/'));
}

}  // namespace

// What the checks have looked up of a path, each at most once.
struct Dos::HostPlace {
  Drive* drive = nullptr;
  std::string absolute;  // drive-relative, "\DIR\NAME"
  bool file_looked = false;
  bool file_found = false;  // `id` is the file's
  std::string host;         // the file's host path; "" when it has none
  Identity id{0, 0};
  bool folder_looked = false;
  std::string folder;  // the folder's host path; "" when it has none
};

bool Dos::host_place(const std::string& path, HostPlace& at) {
  char letter = 0;
  if (resolve(path, letter, at.absolute) != kOk) return false;
  at.drive = drive(letter);
  return at.drive && !at.drive->removable();
}

void Dos::look_up_file(HostPlace& at) {
  if (at.file_looked) return;
  at.file_looked = true;
  const bool told = at.drive->host_identity(at.absolute, at.host, at.id.first, at.id.second);
  at.file_found = told || identity_of(at.host, at.id);
}

// A file found names its folder; only a name not made yet has the folder
// looked up.
const std::string& Dos::folder_host(HostPlace& at) {
  if (at.folder_looked) return at.folder;
  at.folder_looked = true;
  const size_t slash = at.absolute.rfind('\\');
  if (!at.host.empty())
    at.folder = folder_of(at.host);
  else if (slash != std::string::npos)
    at.folder = at.drive->host_path(slash == 0 ? "\\" : at.absolute.substr(0, slash));
  return at.folder;
}

bool Dos::holds_diskettes(const std::string& path) {
  HostPlace at;
  return host_place(path, at) && diskettes_at(at);
}

bool Dos::own_or_diskette_file(const std::string& path) {
  HostPlace at;
  if (!host_place(path, at)) return false;
  look_up_file(at);  // the own-file check needs it first; the folder follows from it
  return diskettes_at(at) || own_at(at);
}

// Selection asks file after file of one folder: the folder's canonical
// form is worked out once, and the file itself is looked at only when a box
// lies in or around that folder.
bool Dos::diskettes_at(HostPlace& at) {
  if (!diskette_places_) {
    diskette_places_.emplace();
    for (const auto& [letter, entry] : table_)
      if (entry.kind != DriveSpec::Kind::Fixed && !entry.host_path.empty())
        diskette_places_->push_back(canonical_host_path(entry.host_path));
  }
  if (diskette_places_->empty()) return false;
  const std::string& folder = folder_host(at);
  if (folder.empty()) return false;
  if (folder != canonical_folder_.first) canonical_folder_ = {folder, canonical_host_path(folder)};
  const std::string& real_folder = canonical_folder_.second;
  bool near = false;
  for (const std::string& place : *diskette_places_)
    near = near || inside(real_folder, place) || inside(place, real_folder);
  if (!near) return false;
  look_up_file(at);
  if (at.host.empty()) return false;
  const std::string real = real_folder + at.host.substr(at.host.rfind('/'));
  for (const std::string& place : *diskette_places_)
    if (inside(real, place)) return true;
  return false;
}

bool Dos::same_host_file(const std::string& a, const std::string& b) {
  Identity x, y;
  return identity_of(host_path(a), x) && identity_of(host_path(b), y) && x == y;
}

bool Dos::own_host_file(const std::string& path) {
  HostPlace at;
  return host_place(path, at) && own_at(at);
}

bool Dos::own_at(HostPlace& at) {
  if (!own_files_) {
    OwnFiles own;
    Identity id;
    const std::string exe = executable_path();
    if (identity_of(exe, id)) own.files.push_back(id);
    for (const std::string& folder : {folder_of(exe), host_path(program_dir_)}) {
      if (!identity_of(folder, id)) continue;
      own.program_folders.push_back(id);
      for (const char* name : kProgramNames)
        if (identity_of(folder + "/" + name, id)) own.files.push_back(id);
    }
    const std::string table = drive_table_file();
    if (identity_of(table, id)) own.files.push_back(id);
    if (identity_of(folder_of(table), id)) {
      own.files.push_back(id);
      own.folders.push_back(id);
    }
    own_files_ = std::move(own);
  }
  look_up_file(at);
  if (at.file_found && among(own_files_->files, at.id)) return true;
  // The folder: selection asks file after file of one folder.
  const std::string& folder = folder_host(at);
  if (folder.empty()) return false;
  if (folder != own_files_->last_folder) {
    own_files_->last_folder = folder;
    if (!identity_of(folder, own_files_->last_folder_id)) own_files_->last_folder_id = {0, 0};
  }
  const Identity& parent = own_files_->last_folder_id;
  if (among(own_files_->folders, parent)) return true;
  if (!among(own_files_->program_folders, parent)) return false;
  // A name not made yet: its host name, else the DOS name.
  const std::string name = at.host.empty() ? at.absolute.substr(at.absolute.rfind('\\') + 1)
                                           : at.host.substr(at.host.rfind('/') + 1);
  return program_name(name);
}

}  // namespace dos
