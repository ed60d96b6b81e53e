// The Dos services for host names of fixed drives.
#include "dos/dos.h"
#include "dos/open_file.h"

namespace dos {

int Dos::host_names(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  Located at;
  if (int rc = locate_folder(path, at)) return rc;
  return at.drive->host_names(at.dir, names);
}

int Dos::create_new_named(const std::string& path, const std::string& host, uint8_t attrib,
                          int& handle) {
  return open_or_create(path, Opening::CreateNew, attrib, OpenMode::ReadWrite, handle, true, host);
}

uint32_t Dos::unshown_names(const std::string& dir) {
  Located at;
  return locate_folder(dir, at) == 0 ? at.drive->unshown_names(at.dir) : 0;
}

uint32_t Dos::links_left_out(const std::string& dir) {
  Located at;
  return locate_folder(dir, at) == 0 ? at.drive->links_left_out(at.dir) : 0;
}

}  // namespace dos
