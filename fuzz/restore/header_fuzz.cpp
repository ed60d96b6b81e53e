// ZOLTR's header reader on any bytes: a header it accepts names a plain
// 8.3 file in a proper absolute DOS directory, and the host names it takes
// from one are single components that show as the DOS names.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "dos/dos.h"
#include "dos/host_names.h"
#include "restore/zoltr.h"

namespace {

void check_host_names(const archive::MemberHeader& h) {
  const restore::HostNames names = restore::header_host_names(h);
  if (!names.file.empty() &&
      (!dos::valid_host_component(names.file) || !dos::host_name_gives(names.file, h.filename)))
    std::abort();
  for (const std::string& d : names.dirs)
    if (!dos::valid_host_component(d)) std::abort();
  if (!names.dirs.empty() &&
      names.dirs.size() != size_t(std::count(h.dir.begin(), h.dir.end(), '\\')) - 1)
    std::abort();
}

// The bytes as the third and fourth strings of a header whose DOS names are
// those the strings would show as, so the checks are reached that random
// headers seldom pass.
void check_as_strings(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = bytes.find('\0');
  archive::MemberHeader h;
  h.str3 = bytes.substr(0, cut);
  h.str4 = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
  h.filename = dos::first_dos_name(h.str3);
  h.dir = "C:\\";
  for (size_t at = 0; at <= h.str4.size() && !h.str4.empty();) {
    size_t end = h.str4.find('/', at);
    if (end == std::string::npos) end = h.str4.size();
    h.dir += dos::first_dos_name(h.str4.substr(at, end - at)) + "\\";
    at = end + 1;
  }
  check_host_names(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_as_strings(data, size);
  archive::MemberHeader h;
  const int r = restore::check_member_header(data, size, h);
  if (r < 0 || r > 2) std::abort();
  if (r == 0) {
    if (!restore::valid_file_name(h.filename) || !dos::valid_83_name(h.filename)) std::abort();
    if (!restore::valid_dos_dir(h.dir) || h.dir.size() < 3 || h.dir[1] != ':' ||
        h.dir.back() != '\\')
      std::abort();
    if (h.dir.find("..") != std::string::npos || h.fsize < 0) std::abort();
    check_host_names(h);
  }
  return 0;
}
