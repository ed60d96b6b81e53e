// brim-disk: handles the diskettes of a drive's diskette box from outside
// the program (tests and scripts use it while brim runs).
//
//   brim-disk [--drive B:] new [--format 360K|720K|1.2M|1.44M] [--unformatted] [NAME]
//   brim-disk insert A: NAME        brim-disk eject A:
//   brim-disk [--drive B:] protect NAME | unprotect NAME
//   brim-disk [--drive B:] flaw NAME TRACK...     (track = cylinder * 2 + head)
//   brim-disk [--drive B:] list                   brim-disk dir A:
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos::diskette {

// What the diskette of an image file holds, for lists of the box: "volume
// N" (the archive volume label VOL_nnnn.VOL in its root), "blank" (formatted
// and empty), "no volume" (other files), "unformatted" or "unreadable".
std::string image_contents(const std::string& path);

// Runs one command on the drives of `table`; returns the exit status (0, or
// 1 after a message on `err`).
int brim_disk(const std::vector<std::string>& args, const std::map<char, DriveSpec>& table,
              std::ostream& out, std::ostream& err);

}  // namespace dos::diskette
