#include "dos/diskette/factory.h"

#include "dos/diskette/box.h"
#include "dos/diskette/diskette_drive.h"
#include "dos/diskette/media.h"
#include "dos/fixed_factory.h"

namespace dos {

std::unique_ptr<Drive> make_standard_drive(char letter, const DriveSpec& entry,
                                           CriticalRaiser& raiser) {
  using namespace diskette;
  std::unique_ptr<Medium> medium;
  switch (entry.kind) {
    case DriveSpec::Kind::Fixed:
      return make_fixed_entry_drive(entry);
    case DriveSpec::Kind::DisketteBox: {
      // First use: the box is made with one blank diskette in the drive. A
      // box that cannot be made leaves an empty drive (not ready).
      std::string error;
      prepare_box(entry.host_path, letter, entry.diskette_type, error);
      medium = make_box_medium(entry.host_path, letter);
      break;
    }
    case DriveSpec::Kind::Image:
      medium = make_image_medium(entry.host_path);
      break;
    case DriveSpec::Kind::Device:
      medium = make_device_medium(entry.host_path);
      break;
  }
  // Directory stamps follow the Dos clock (which tests may set).
  std::function<DateTime()> clock = host_now;
  if (auto* d = dynamic_cast<Dos*>(&raiser)) clock = [d] { return d->now(); };
  return std::make_unique<DisketteDrive>(letter, std::move(medium), entry.diskette_type, raiser,
                                         std::move(clock));
}

}  // namespace dos
