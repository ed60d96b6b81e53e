// The back end of a fixed drive table entry, as src/dos/diskette/factory.h
// makes those of diskette entries. Dos falls back on it for fixed entries
// its factory makes nothing for, so a Dos without a factory has its fixed
// drives.
#pragma once

#include <memory>

#include "dos/drive.h"
#include "dos/drive_table.h"

namespace dos {

// The fixed drive on the entry's host folder; nothing for other kinds.
std::unique_ptr<Drive> make_fixed_entry_drive(const DriveSpec& entry);

}  // namespace dos
