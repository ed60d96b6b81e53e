// The program's own files known by what they are: a host file is compared
// by device and inode, so that no link, alias or second spelling of a path
// leads a run to archive, remove, stub or restore over it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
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

}  // namespace

bool Dos::same_host_file(const std::string& a, const std::string& b) {
  Identity x, y;
  return identity_of(host_path(a), x) && identity_of(host_path(b), y) && x == y;
}

bool Dos::own_host_file(const std::string& path) {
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
  char letter = 0;
  std::string absolute;
  if (resolve(path, letter, absolute) != kOk) return false;
  Drive* d = drive(letter);
  if (!d || d->removable()) return false;
  Identity id;
  std::string host;
  const bool told = d->host_identity(absolute, host, id.first, id.second);
  if ((told || identity_of(host, id)) && among(own_files_->files, id)) return true;
  // The folder: selection asks file after file of one folder. A file found
  // names its folder; only a name not made yet has it looked up.
  const size_t slash = absolute.rfind('\\');
  const std::string folder =
      host.empty() ? d->host_path(slash == 0 ? "\\" : absolute.substr(0, slash)) : folder_of(host);
  if (folder.empty()) return false;
  if (folder != own_files_->last_folder) {
    own_files_->last_folder = folder;
    if (!identity_of(folder, own_files_->last_folder_id)) own_files_->last_folder_id = {0, 0};
  }
  const Identity& parent = own_files_->last_folder_id;
  if (among(own_files_->folders, parent)) return true;
  if (!among(own_files_->program_folders, parent)) return false;
  // A name not made yet: its host name, else the DOS name.
  std::string name = host.empty() ? absolute.substr(slash + 1) : host.substr(host.rfind('/') + 1);
  return program_name(name);
}

}  // namespace dos
