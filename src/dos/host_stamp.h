// Host stamps of files: what tells one state of a file from another.
#pragma once

#include <string>

#include "dos/dos_types.h"

namespace dos {
// The stamp of a regular host file; false when there is none.
bool host_stamp(const std::string& host_path, HostStamp& out);
// The stamp of the regular file open on a host descriptor.
bool host_stamp_of(int fd, HostStamp& out);
}  // namespace dos
