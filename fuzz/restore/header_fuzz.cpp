// ZOLTR's header reader on any bytes: a header it accepts names a plain
// 8.3 file in a proper absolute DOS directory.
#include <cstdint>
#include <cstdlib>

#include "dos/dos.h"
#include "restore/zoltr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  archive::MemberHeader h;
  const int r = restore::check_member_header(data, size, h);
  if (r < 0 || r > 2) std::abort();
  if (r == 0) {
    if (!restore::valid_file_name(h.filename) || !dos::valid_83_name(h.filename)) std::abort();
    if (!restore::valid_dos_dir(h.dir) || h.dir.size() < 3 || h.dir[1] != ':' ||
        h.dir.back() != '\\')
      std::abort();
    if (h.dir.find("..") != std::string::npos || h.fsize < 0) std::abort();
  }
  return 0;
}
