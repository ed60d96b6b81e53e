// The back ends of the drive table: fixed drives on host folders, diskette
// drives on the FAT12 code (a diskette box, one image, or a block device).
// main hands make_standard_drive to dos::Dos as its factory.
#pragma once

#include <memory>

#include "dos/dos.h"

namespace dos {

std::unique_ptr<Drive> make_standard_drive(char letter, const DriveSpec& entry,
                                           CriticalRaiser& raiser);

}  // namespace dos
