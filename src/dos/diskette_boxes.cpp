// The diskette boxes of the drive table, as the program's pick list sees
// them: the image files of a box and the slot that says which one is in
// the drive (src/dos/diskette/box.h).
#include <filesystem>

#include "dos/diskette/box.h"
#include "dos/diskette/brim_disk.h"
#include "dos/diskette/fat12.h"
#include "dos/dos.h"

namespace dos {

// The box methods below start here. nullptr stands both for a letter that is not in the table and
// for a drive of another kind; lower-case letters work, as drive_spec folds them.
const DriveSpec* Dos::diskette_box_of(char letter) const {
  const DriveSpec* entry = drive_spec(letter);
  return entry && entry->kind == DriveSpec::Kind::DisketteBox ? entry : nullptr;
}

bool Dos::has_diskette_box(char letter) const { return diskette_box_of(letter) != nullptr; }

std::vector<std::string> Dos::box_diskettes(char letter) const {
  const DriveSpec* box = diskette_box_of(letter);
  return box ? diskette::list_images(box->host_path) : std::vector<std::string>();
}

std::string Dos::box_diskette_contents(char letter, const std::string& name) const {
  const DriveSpec* box = diskette_box_of(letter);
  if (!box) return {};
  const std::string image = diskette::find_image(box->host_path, name);
  return image.empty() ? std::string() : diskette::image_contents(box->host_path + "/" + image);
}

std::string Dos::box_diskette_format(char letter, const std::string& name) const {
  const DriveSpec* box = diskette_box_of(letter);
  const std::string image = box ? diskette::find_image(box->host_path, name) : std::string();
  std::error_code error;
  // This overload reports through `error` instead of throwing, for instance when the image
  // disappears after the lookup; the table is then not asked.
  const uintmax_t size =
      image.empty() ? 0 : std::filesystem::file_size(box->host_path + "/" + image, error);
  const fat12::Geometry* g = error ? nullptr : fat12::geometry_by_size(size);
  return g ? g->name : "";
}

bool Dos::insert_diskette(char letter, const std::string& name, std::string& error) {
  const DriveSpec* box = diskette_box_of(letter);
  std::string image = box ? diskette::find_image(box->host_path, name) : std::string();
  // A drive without a box ends here too, with the same message as an unknown name.
  if (image.empty()) {
    error = "No diskette " + name + " in the diskette box";
    return false;
  }
  if (!diskette::write_slot(box->host_path, letter, image)) {
    error = "Unable to insert diskette " + name;
    return false;
  }
  // Comes after the slot is written, so the drives are reset with the new image already named
  // there. The reset goes to every drive, not just this letter.
  disk_reset();
  return true;
}

bool Dos::insert_blank_diskette(char letter, uint32_t serial, std::string& error) {
  const DriveSpec* box = diskette_box_of(letter);
  const fat12::DriveType* type = box ? fat12::drive_type_by_name(box->diskette_type) : nullptr;
  // The 1.44M fallback matters only for a box whose type name is unknown; without a box the next
  // test fails anyway.
  const fat12::Geometry* g = fat12::geometry_by_name(type ? type->high : "1.44M");
  if (!box || !g) {
    error = "Unable to make a new diskette";
    return false;
  }
  std::string name = diskette::next_free_name(box->host_path);
  // The image has to exist before it can go in, because insert_diskette looks it up in the box. If
  // the insertion fails, the new image stays in the box.
  if (!diskette::create_image(box->host_path + "/" + name + ".IMG", *g, false, serial, error))
    return false;
  return insert_diskette(letter, name, error);
}

}  // namespace dos
