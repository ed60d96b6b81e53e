/*
 * Checks a drive table entry's kind, then passes its host path on unchanged.
 */
#include "dos/fixed_factory.h"

#include "dos/fixed_drive.h"

namespace dos {

std::unique_ptr<Drive> make_fixed_entry_drive(const DriveSpec& entry) {
  if (entry.kind != DriveSpec::Kind::Fixed) return nullptr;
  return make_fixed_drive(entry.host_path);
}

}  // namespace dos
