// Whole files written behind the program's back (not in DOS).
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "dos/dos.h"
#include "dos/open_file.h"

namespace dos {

namespace {
// A file written behind counts for the write fault as the writes of this
// size it would have taken through a handle.
constexpr uint64_t kFaultPiece = 4096;
}  // namespace

bool Dos::stores_behind(const std::string& path, uint64_t size) {
  Located at;
  if (locate_entry(path, at) != 0) return false;
  return at.drive->writes_behind(size);
}

int Dos::store_behind(const std::string& path, StoreRequest req) {
  Located at;
  if (int rc = locate_entry(path, at)) return rc;
  if (at.name.empty() || !device_name(at.name).empty() || !valid_83_name(at.name))
    return kAccessDenied;
  if (write_fault_at_ > 0) {
    file_writes_ += std::max<uint64_t>(1, (req.file_size() + kFaultPiece - 1) / kFaultPiece);
    if (file_writes_ >= write_fault_at_) {
      if (!write_fault_full_) ::kill(::getpid(), SIGKILL);
      req.short_write = true;
    }
  }
  return at.drive->store_behind(at.path(), path, std::move(req));
}

std::vector<StoreFailure> Dos::store_failures(bool wait) {
  std::vector<StoreFailure> out;
  for (auto& [letter, drive] : drives_) drive->store_failures(wait, out);
  return out;
}

}  // namespace dos
