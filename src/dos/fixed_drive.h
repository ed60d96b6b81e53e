// A fixed drive: a host folder seen through DOS eyes. Only host names that
// are valid 8.3 names are visible (upper case); symbolic links that lead out
// of the folder, and entries that are neither files nor folders, are not.
#pragma once

#include <memory>
#include <string>

#include "dos/drive.h"

namespace dos {

std::unique_ptr<Drive> make_fixed_drive(const std::string& host_root);

// The DOS free-space fields for a host file system: 512-byte sectors,
// clusters doubled (up to 64 sectors) until the count fits 16 bits, counts
// capped at 65535, so no figure exceeds 65535 x 32K (just under 2 GiB).
DiskFree disk_free_fields(uint64_t total_bytes, uint64_t free_bytes);

// Name of the extended attribute (beside user.DOSATTRIB) that records the
// mtime a file had when its archive bit was last cleared.
inline constexpr const char* kArchiveStampXattr = "user.brimvale.archived";

}  // namespace dos
