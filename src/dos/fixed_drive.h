// A fixed drive: a host folder seen through DOS eyes. Only host names that
// are valid 8.3 names are visible (upper case); symbolic links that lead out
// of the folder, and entries that are neither files nor folders, are not.
#pragma once

#include <memory>
#include <string>

#include "dos/dos.h"

namespace dos {

std::unique_ptr<Drive> make_fixed_drive(const std::string& host_root);

// Name of the extended attribute (beside user.DOSATTRIB) that records the
// mtime a file had when its archive bit was last cleared.
inline constexpr const char* kArchiveStampXattr = "user.brimvale.archived";

}  // namespace dos
